#include "base/path.h"

#include <cstddef>

#ifdef _WIN32
#include "base/unicode.h"
#include "base/utf8.h"
#endif

namespace base {
namespace {

#ifndef _WIN32
// Linux paths have no volume name, and names differ by any byte.
std::size_t volumeLength(std::string_view) { return 0; }
bool sameElement(std::string_view a, std::string_view b) { return a == b; }
std::string fromSlash(std::string_view s) { return std::string(s); }
#else
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// s begins with prefix, which is followed by a separator or the end; letters
// compare without case and "\" in prefix matches either separator.
bool hasPrefixFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (prefix[i] == '\\' ? !IsSeparator(s[i]) : upper(prefix[i]) != upper(s[i])) return false;
  }
  return s.size() == prefix.size() || IsSeparator(s[prefix.size()]);
}

// The length of \\host\share from `from` on: up to the second separator.
std::size_t uncLength(std::string_view path, std::size_t from) {
  int count = 0;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (IsSeparator(path[i]) && ++count == 2) return i;
  }
  return path.size();
}

// The volume name: a drive ("C:"), a share ("\\host\share"), or a device
// path ("\\.\COM1", "\\?\C:", "\\.\UNC\host\share").
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.empty() || !IsSeparator(path[0])) return 0;
  if (hasPrefixFold(path, "\\\\.\\UNC")) return uncLength(path, 8);
  if (hasPrefixFold(path, "\\\\.") || hasPrefixFold(path, "\\\\?") ||
      hasPrefixFold(path, "\\??")) {
    if (path.size() == 3) return 3;
    std::size_t i = 4;
    while (i < path.size() && !IsSeparator(path[i])) ++i;
    return i;
  }
  if (path.size() >= 2 && IsSeparator(path[1])) return uncLength(path, 2);
  return 0;
}

// Windows compares names without regard to letter case.
bool sameElement(std::string_view a, std::string_view b) {
  for (;;) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    const Rune ra = DecodeRune(a), rb = DecodeRune(b);
    if (ra.rune == kInvalidRune || rb.rune == kInvalidRune) {
      if (ra.size != rb.size || a.substr(0, ra.size) != b.substr(0, rb.size)) return false;
    } else if (ra.rune != rb.rune && SimpleFold(ra.rune) != SimpleFold(rb.rune)) {
      return false;
    }
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
}

std::string fromSlash(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// A cleaned relative path must not read as something else: "a\..\c:x"
// would clean to "c:x", a path on drive C, so it gets ".\" in front; and
// "\a\..\??\c:" would become a device path, so it gets "\.".
void guardCleaned(std::string& out) {
  for (char c : out) {
    if (IsSeparator(c)) break;
    if (c == ':') {
      out.insert(0, ".\\");
      return;
    }
  }
  if (out.size() >= 3 && IsSeparator(out[0]) && out[1] == '?' && out[2] == '?') out.insert(0, "\\.");
}
#endif

// The number of separators in s.
std::size_t separators(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += IsSeparator(c) ? 1 : 0;
  return n;
}

}  // namespace

#ifndef _WIN32
bool IsSeparator(char c) { return c == '/'; }
#else
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
#endif

std::string Clean(std::string_view path) {
  const std::size_t vol = volumeLength(path);
  const std::string volume = fromSlash(path.substr(0, vol));
  const std::string_view rest = path.substr(vol);
  if (rest.empty()) {
    // A share ("\\host\share") stands for its root; a drive alone ("C:")
    // for the drive's current folder.
    if (vol > 1 && IsSeparator(path[0]) && IsSeparator(path[1])) return volume;
    return volume + ".";
  }

  const bool rooted = IsSeparator(rest[0]);
  const std::size_t n = rest.size();
  std::string out;
  out.reserve(n);
  // r reads rest; dotdot is where out may no longer be backtracked by "..".
  std::size_t r = 0, dotdot = 0;
  if (rooted) {
    out += kSeparator;
    r = dotdot = 1;
  }
  while (r < n) {
    if (IsSeparator(rest[r])) {
      ++r;
    } else if (rest[r] == '.' && (r + 1 == n || IsSeparator(rest[r + 1]))) {
      ++r;
    } else if (rest[r] == '.' && rest[r + 1] == '.' &&
               (r + 2 == n || IsSeparator(rest[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        // Back up over the last element and the separator before it.
        std::size_t w = out.size() - 1;
        while (w > dotdot && !IsSeparator(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += kSeparator;
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += kSeparator;
      while (r < n && !IsSeparator(rest[r])) out += rest[r++];
    }
  }
  if (out.empty()) out += '.';
#ifdef _WIN32
  if (vol == 0 && !rest.starts_with(out)) guardCleaned(out);
#endif
  out.insert(0, volume);
  return out;
}

#ifndef _WIN32
std::string Join(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return Clean(b);
  std::string joined(a);
  joined += kSeparator;
  joined += b;
  return Clean(joined);
}
#else
std::string Join(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty() || b.empty()) return Clean(a.empty() ? b : a);
  std::string joined(a);
  if (IsSeparator(joined.back())) {
    // Leading separators of b would turn "\" + "host" into a share name.
    while (!b.empty() && IsSeparator(b.front())) b.remove_prefix(1);
    // "\" + "??" must not become the device prefix "\??".
    if (joined.size() == 1 && b.starts_with("??") && (b.size() == 2 || IsSeparator(b[2]))) {
      joined += ".\\";
    }
  } else if (joined.back() != ':') {
    // After "C:" nothing is inserted: "C:" + "f" is "C:f", relative to the
    // drive's current folder.
    joined += kSeparator;
  }
  joined += b;
  return Clean(joined);
}
#endif

Result<std::string> Rel(std::string_view base_path, std::string_view target_path) {
  const std::string base_clean = Clean(base_path);
  const std::string targ_clean = Clean(target_path);
  if (sameElement(base_clean, targ_clean)) return std::string(".");
  const std::size_t base_vol = volumeLength(base_clean);
  const std::size_t targ_vol = volumeLength(targ_clean);
  std::string_view base = std::string_view(base_clean).substr(base_vol);
  std::string_view targ = std::string_view(targ_clean).substr(targ_vol);
  if (base == ".") base = "";
#ifdef _WIN32
  // A bare share "\\host\share" stands for its root.
  if (base.empty() && base_vol > 2) base = "\\";
#endif

  auto cannot = [&] {
    return Fail("rel: can't make " + std::string(target_path) + " relative to " +
                std::string(base_path));
  };
  const bool base_rooted = !base.empty() && IsSeparator(base[0]);
  const bool targ_rooted = !targ.empty() && IsSeparator(targ[0]);
  if (base_rooted != targ_rooted ||
      !sameElement(std::string_view(base_clean).substr(0, base_vol),
                   std::string_view(targ_clean).substr(0, targ_vol))) {
    return cannot();
  }

  // Move [b0, bi) and [t0, ti) to the first elements that differ.
  const std::size_t bl = base.size(), tl = targ.size();
  std::size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && !IsSeparator(base[bi])) ++bi;
    while (ti < tl && !IsSeparator(targ[ti])) ++ti;
    if (!sameElement(targ.substr(t0, ti - t0), base.substr(b0, bi - b0))) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
    if (b0 == bl && t0 == tl) break;
  }
  // A base that climbs above where the target parts from it cannot be undone.
  if (base.substr(b0, bi - b0) == "..") return cannot();
  if (b0 == bl) return std::string(targ.substr(t0));

  std::string out = "..";
  for (std::size_t i = separators(base.substr(b0)); i > 0; --i) {
    out += kSeparator;
    out += "..";
  }
  if (t0 != tl) {
    out += kSeparator;
    out += targ.substr(t0);
  }
  return out;
}

std::pair<std::string, std::string> Split(std::string_view path) {
  const std::size_t vol = volumeLength(path);
  std::size_t i = path.size();
  while (i > vol && !IsSeparator(path[i - 1])) --i;
  return {std::string(path.substr(0, i)), std::string(path.substr(i))};
}

std::string Ext(std::string_view path) {
  for (std::size_t i = path.size(); i > 0 && !IsSeparator(path[i - 1]); --i) {
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

}  // namespace base
