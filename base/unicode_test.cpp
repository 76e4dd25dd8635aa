/*
 * Table-driven checks of the three Unicode lookups, with runes picked mostly at the edges of
 * ranges, where a wrong bound or stride would show. Each loop prints the failing rune in hex, so
 * one run reports all the wrong entries.
 */
#include "base/unicode.h"

#include <gtest/gtest.h>

namespace base {
namespace {

struct RuneCase {
  char32_t rune;
  bool want;
};

TEST(UnicodeTest, IsPrintable) {
  // U+AC00 and U+D7A3 are the first and last Hangul syllables, U+E000 and U+F8FF the ends of a
  // private use area. U+110000 lies beyond the last code point and must simply not be found.
  const RuneCase cases[] = {
      {U'A', true},       {U' ', true},       {U'~', true},      {0x00E9, true},
      {0x0301, true},     {0x4E00, true},     {0x9FFF, true},    {0xAC00, true},
      {0xD7A3, true},     {0x20000, true},    {0x1F600, true},   {0x0000, false},
      {0x001F, false},    {0x007F, false},    {0x0085, false},   {0x00A0, false},
      {0x0378, false},    {0x2000, false},    {0x2028, false},   {0x200B, false},
      {0xFEFF, false},    {0xD800, false},    {0xE000, false},   {0xF8FF, false},
      {0x10FFFF, false},  {0x110000, false},  {0x3000, false},   {0xFFFD, true},
  };
  for (const RuneCase& c : cases)
    EXPECT_EQ(IsPrintable(c.rune), c.want) << std::hex << static_cast<unsigned>(c.rune);
}

TEST(UnicodeTest, IsWhiteSpace) {
  // U+200B and U+FEFF lack the property although they show no glyph, and U+0008 sits just below
  // the tab.
  const RuneCase cases[] = {
      {U'\t', true},   {U'\n', true},   {U'\v', true},   {U'\f', true},  {U'\r', true},
      {U' ', true},    {0x0085, true},  {0x00A0, true},  {0x1680, true}, {0x2028, true},
      {0x2029, true},  {0x3000, true},  {0x200B, false}, {0xFEFF, false}, {U'A', false},
      {0x0008, false}, {0x001C, false}, {0x0000, false},
  };
  for (const RuneCase& c : cases)
    EXPECT_EQ(IsWhiteSpace(c.rune), c.want) << std::hex << static_cast<unsigned>(c.rune);
}

TEST(UnicodeTest, SimpleFold) {
  // U+0100 to U+0102 test the stride: in a run from U+0100 with stride 2, U+0101 has offset 1, and
  // 1 % 2 is not 0, so it folds to itself. U+0130 has no simple folding, only full and Turkic
  // ones.
  const struct {
    char32_t rune, want;
  } cases[] = {
      {U'A', U'a'},     {U'Z', U'z'},     {U'a', U'a'},     {U'1', U'1'},
      {0x017F, U's'},   {0x212A, U'k'},   {0x1E9E, 0x00DF}, {0x0130, 0x0130},
      {0x00C9, 0x00E9}, {0x0100, 0x0101}, {0x0101, 0x0101}, {0x0102, 0x0103},
      {0x03A3, 0x03C3}, {0x03C2, 0x03C3}, {0x0410, 0x0430}, {0x10400, 0x10428},
      {0x00DF, 0x00DF}, {0x10FFFF, 0x10FFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SimpleFold(c.rune), c.want) << std::hex << static_cast<unsigned>(c.rune);
}

}  // namespace
}  // namespace base
