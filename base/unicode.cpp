#include "base/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace base {
namespace {

struct RuneRange {
  char32_t lo, hi;
};

// Runes lo, lo + stride, ... up to hi fold to themselves plus delta.
struct FoldRun {
  char32_t lo, hi;
  std::uint8_t stride;
  std::int32_t delta;
};

#include "base/unicode_tables.inc"

// The range whose hi is the first at or above rune, if it holds rune.
template <class T, std::size_t N>
const T* Find(const T (&table)[N], char32_t rune) {
  const T* it = std::lower_bound(std::begin(table), std::end(table), rune,
                                 [](const T& r, char32_t c) { return r.hi < c; });
  if (it == std::end(table) || it->lo > rune) return nullptr;
  return it;
}

}  // namespace

bool IsPrintable(char32_t rune) { return Find(kPrintable, rune) != nullptr; }

bool IsWhiteSpace(char32_t rune) { return Find(kWhiteSpace, rune) != nullptr; }

char32_t SimpleFold(char32_t rune) {
  const FoldRun* run = Find(kFold, rune);
  if (run == nullptr || (rune - run->lo) % run->stride != 0) return rune;
  return static_cast<char32_t>(static_cast<std::int32_t>(rune) + run->delta);
}

}  // namespace base
