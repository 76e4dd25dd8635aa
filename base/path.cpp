#include "base/path.h"

#include <cstddef>

namespace base {
namespace {

#ifndef _WIN32
// Linux paths have no volume name, and names differ by any byte.
std::size_t volumeLength(std::string_view) { return 0; }
bool sameElement(std::string_view a, std::string_view b) { return a == b; }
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
#endif

std::string Clean(std::string_view path) {
  const std::size_t vol = volumeLength(path);
  const std::string_view volume = path.substr(0, vol);
  const std::string_view rest = path.substr(vol);
  if (rest.empty()) return std::string(volume) + ".";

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
  out.insert(0, volume);
  return out;
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return Clean(b);
  std::string joined(a);
  joined += kSeparator;
  joined += b;
  return Clean(joined);
}

Result<std::string> Rel(std::string_view base_path, std::string_view target_path) {
  const std::string base_clean = Clean(base_path);
  const std::string targ_clean = Clean(target_path);
  if (sameElement(base_clean, targ_clean)) return std::string(".");
  const std::size_t base_vol = volumeLength(base_clean);
  const std::size_t targ_vol = volumeLength(targ_clean);
  std::string_view base = std::string_view(base_clean).substr(base_vol);
  std::string_view targ = std::string_view(targ_clean).substr(targ_vol);
  if (base == ".") base = "";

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
