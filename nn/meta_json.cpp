/*
 * Fills a Meta from JSON text or from an already parsed Value. Control runs from ParseMeta through
 * DecodeMeta to decodeMember, which picks a decoder by key; the decoders write straight into the
 * caller's fields and pass down a path such as convs[2].In for error messages. Members are handled
 * in document order, so a later duplicate is applied on top of what an earlier one stored. The
 * first failure stops the decoding. Null leaves a scalar, a pair or an object as it was, but
 * empties a list or the threshold map.
 */
#include "nn/meta_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "base/unicode.h"
#include "base/utf8.h"

namespace nn {
namespace {

using base::Status;
using base::json::Kind;
using base::json::Value;

// A literal for a message; a header may hold absurdly long ones.
std::string shown(const std::string& literal) {
  if (literal.size() <= 40) return literal;
  return literal.substr(0, 40) + "...";
}

std::unexpected<base::Error> fail(const std::string& path, const std::string& what) {
  return base::Fail("json: " + path + ": " + what);
}

std::unexpected<base::Error> wrongType(const std::string& path, const char* want,
                                       const Value& v) {
  std::string got = base::json::KindName(v.kind);
  // Only a number shows its literal beside its kind; other values are named by kind alone.
  if (v.kind == Kind::kNumber) {
    got.push_back(' ');
    got.append(shown(v.text));
  }
  return fail(path, std::string("want ") + want + ", got " + got);
}

Status decodeInt(const Value& v, const std::string& path, int64_t* out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kNumber) return wrongType(path, "an integer", v);
  const std::string& t = v.text;
  int64_t n = 0;
  // The literal must be used up to its end: 1.5 and 1e3 stop after the 1 and are refused, as is
  // 9223372036854775808, one past the largest int64_t. Parsing goes into n, so a refused literal
  // leaves *out alone.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size())
    return fail(path, shown(t) + " is not a 64-bit integer");
  *out = n;
  return {};
}

Status decodeFloat(const Value& v, const std::string& path, float* out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kNumber) return wrongType(path, "a number", v);
  auto f = ParseFloat(v.text);
  if (!f) return fail(path, f.error().message);
  *out = *f;
  return {};
}

Status decodeText(const Value& v, const std::string& path, std::string* out) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kString) return wrongType(path, "a string", v);
  *out = v.text;
  return {};
}

Status decodeConv(const Value& v, const std::string& path, ConvMeta* c) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kObject) return wrongType(path, "an object", v);
  struct Field {
    const char* name;
    int64_t* field;
  };
  const Field fields[] = {
      {"In", &c->In}, {"Out", &c->Out}, {"PoolT", &c->PoolT}, {"PoolF", &c->PoolF}};
  // Walking the members outside and the fields inside lets a repeated key overwrite the earlier
  // value. Keys that match no field are ignored, and fields that no key mentions keep what they
  // held.
  for (const auto& m : v.members) {
    for (const Field& f : fields) {
      if (!FoldEqual(m.key, f.name)) continue;
      // The path uses the field's own spelling, whatever case the key was written in.
      if (auto s = decodeInt(m.value, path + "." + f.name, f.field); !s) return s;
      break;
    }
  }
  return {};
}

// A list takes the later list's length; each element is decoded onto the
// element already at its position (a zero one past the earlier end).
template <class T, class DecodeElement>
Status decodeList(const Value& v, const std::string& path, std::vector<T>* list,
                  DecodeElement decode) {
  if (v.kind == Kind::kNull) {
    list->clear();
    return {};
  }
  if (v.kind != Kind::kArray) return wrongType(path, "an array", v);
  // Sized once before the loop, so the element pointers handed to decode stay valid. Old elements
  // are kept on purpose: if convs comes twice, first [{"In":1,"Out":2}] and then [{"Out":3}], the
  // result is one element with In 1 and Out 3.
  list->resize(v.items.size());
  for (std::size_t i = 0; i < v.items.size(); ++i) {
    std::string at = path + "[" + std::to_string(i) + "]";
    if (auto s = decode(v.items[i], at, &(*list)[i]); !s) return s;
  }
  return {};
}

// Values past the second are skipped without looking at them.
Status decodePair(const Value& v, const std::string& path, std::array<float, 2>* pair) {
  if (v.kind == Kind::kNull) return {};
  if (v.kind != Kind::kArray) return wrongType(path, "an array", v);
  for (std::size_t i = 0; i < 2 && i < v.items.size(); ++i) {
    std::string at = path + "[" + std::to_string(i) + "]";
    if (auto s = decodeFloat(v.items[i], at, &(*pair)[i]); !s) return s;
  }
  return {};
}

// Names are kept exactly as written; a name that comes again takes its
// later pair.
Status decodeThresholds(const Value& v, const std::string& path,
                        std::map<std::string, std::array<float, 2>>* map) {
  if (v.kind == Kind::kNull) {
    map->clear();
    return {};
  }
  if (v.kind != Kind::kObject) return wrongType(path, "an object", v);
  for (const auto& m : v.members) {
    // Starts from zeros for each name, so [0.5] gives {0.5, 0} and null gives {0, 0}; nothing is
    // merged from an earlier pair of that name. Names from an earlier thresholds object stay in
    // the map unless null clears it.
    std::array<float, 2> pair{0, 0};
    if (auto s = decodePair(m.value, path + "." + m.key, &pair); !s) return s;
    (*map)[m.key] = pair;
  }
  return {};
}

Status decodeMember(const base::json::Member& m, Meta* meta) {
  const Value& v = m.value;
  if (FoldEqual(m.key, "version")) return decodeText(v, "version", &meta->Version);
  if (FoldEqual(m.key, "scale")) return decodeFloat(v, "scale", &meta->Scale);
  if (FoldEqual(m.key, "bins")) return decodeInt(v, "bins", &meta->Bins);
  if (FoldEqual(m.key, "convs")) return decodeList(v, "convs", &meta->Convs, decodeConv);
  if (FoldEqual(m.key, "hidden")) return decodeInt(v, "hidden", &meta->Hidden);
  if (FoldEqual(m.key, "outputs"))
    return decodeList(v, "outputs", &meta->Outputs, decodeText);
  if (FoldEqual(m.key, "thresholds"))
    return decodeThresholds(v, "thresholds", &meta->Thresholds);
  return {};  // no such field: skipped
}

// Whether the literal's magnitude is at least 1, from its digits and its
// exponent alone, so that it is exact however far out of range it is.
bool atLeastOne(std::string_view t) {
  // Expects a well-formed number, which ParseFloat ensures by calling it only once from_chars has
  // matched the whole literal. For 0.001e3, int_digits is 1, lead is 3 and exponent is 3, so the
  // sum is 1 - 1 - 3 + 3 = 0 and the answer is true.
  std::size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  int64_t int_digits = 0, lead = -1, digits = 0;  // lead: first nonzero digit
  bool in_fraction = false;
  for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
    if (t[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (lead < 0 && t[i] != '0') lead = digits;
    ++digits;
    if (!in_fraction) ++int_digits;
  }
  if (lead < 0) return false;  // zero
  int64_t exponent = 0;
  if (i < t.size()) {
    ++i;
    bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    for (; i < t.size(); ++i) {
      // Further digits are dropped once the exponent reaches 2^40, which keeps the multiplication
      // from overflowing int64_t.
      if (exponent < (int64_t{1} << 40)) exponent = exponent * 10 + (t[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // The first nonzero digit stands for 10^(int_digits - 1 - lead).
  return int_digits - 1 - lead + exponent >= 0;
}

}  // namespace

// Compares rune by rune, ignoring case through SimpleFold. Both views are local copies, consumed
// from the front by each rune's own size, since two runes that fold together may differ in byte
// length.
bool FoldEqual(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    base::Rune ra = base::DecodeRune(a), rb = base::DecodeRune(b);
    bool bad_a = ra.rune == base::kInvalidRune, bad_b = rb.rune == base::kInvalidRune;
    if (bad_a || bad_b) {
      if (!bad_a || !bad_b || a[0] != b[0]) return false;  // only the same byte
    } else if (ra.rune != rb.rune &&
               base::SimpleFold(ra.rune) != base::SimpleFold(rb.rune)) {
      return false;
    }
    a.remove_prefix(ra.size);
    b.remove_prefix(rb.size);
  }
  // One view may run out first; a mere prefix is not a match.
  return a.empty() && b.empty();
}

// Returns the nearest float. Too large a magnitude is an error, while one too small becomes zero:
// 1e39 fails, 1e-50 gives 0.
base::Result<float> ParseFloat(std::string_view literal) {
  float f = 0;
  const char* end = literal.data() + literal.size();
  auto [ptr, ec] = std::from_chars(literal.data(), end, f);
  if (ec == std::errc() && ptr == end) return f;
  // from_chars reports overflow and underflow alike and leaves f alone.
  if (ec == std::errc::result_out_of_range && ptr == end) {
    if (atLeastOne(literal))
      return base::Fail(shown(std::string(literal)) + " is out of range for a float");
    // The sign survives underflow, so -1e-50 gives -0.
    return literal.starts_with('-') ? -0.0f : 0.0f;
  }
  return base::Fail(shown(std::string(literal)) + " is not a number");
}

// Members decoded before a failure remain written in *meta.
Status DecodeMeta(const Value& value, Meta* meta) {
  if (value.kind == Kind::kNull) return {};
  if (value.kind != Kind::kObject)
    return base::Fail(std::string("json: header: want an object, got ") +
                      base::json::KindName(value.kind));
  for (const auto& m : value.members) {
    if (auto s = decodeMember(m, meta); !s) return s;
  }
  return {};
}

base::Result<Meta> ParseMeta(std::string_view json) {
  auto value = base::json::Parse(json);
  if (!value) return std::unexpected(value.error());
  // Decoding starts from a default Meta, so absent members keep their defaults, and a partly
  // filled one is dropped on error.
  Meta meta;
  if (auto s = DecodeMeta(*value, &meta); !s) return std::unexpected(s.error());
  return meta;
}

}  // namespace nn
