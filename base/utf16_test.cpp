/*
 * Checks the two conversions against known bytes, against malformed input and against each other.
 * Lone and reversed surrogates get as much attention as ordinary text, because they must survive
 * the trip unchanged.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(Utf16Test, BothWays) {
  const struct {
    std::u16string units;
    std::string text;
  } cases[] = {
      {u"", ""},
      {u"roost", "roost"},
      {u"T\u016B\u012B roost", "T\xC5\xAB\xC4\xAB roost"},           // Tūī
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U0001F987.bmp", "\xF0\x9F\xA6\x87.bmp"},                     // bat emoji: a pair
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string(1, u'\xD800'), "\xED\xA0\x80"},                 // lone high
      {std::u16string(1, u'\xDFFF'), "\xED\xBF\xBF"},                 // lone low
      {std::u16string{u'a', u'\xDC00', u'\xD800'}, "a\xED\xB0\x80\xED\xA0\x80"},  // reversed pair
      {std::u16string{u'\xD83E', u'x'}, "\xED\xA0\xBEx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.units), c.text);
    EXPECT_TRUE(Utf8ToUtf16(c.text) == c.units) << c.text;
  }
}

TEST(Utf16Test, InvalidBytesBecomeReplacement) {
  // Each rejected byte gives its own U+FFFD: F4 90 80 80 fails as 0x110000, only F4 is skipped,
  // and the three continuation bytes then fail as leads. The literal is split after \xFF because
  // the escape would otherwise take in the "b".
  const struct {
    std::string text;
    std::u16string want;
  } cases[] = {
      {"\x80", u"\uFFFD"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82", u"\uFFFD\uFFFD"},           // cut short
      {"\xC3(", u"\uFFFD("},
  };
  for (const auto& c : cases) EXPECT_TRUE(Utf8ToUtf16(c.text) == c.want) << c.text;
}

TEST(Utf16Test, EveryUnitSequenceRoundTrips) {
  // All single units and every pair of units from a set around the surrogate edges.
  const char16_t edges[] = {0x0, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF,
                            0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
  // The counter is wider than a unit; a char16_t would wrap to 0 after 0xFFFF and the loop would
  // not end.
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const std::u16string one(1, static_cast<char16_t>(u));
    ASSERT_TRUE(Utf8ToUtf16(Utf16ToUtf8(one)) == one) << "unit " << static_cast<unsigned>(u);
  }
  // The 196 pairs include D800 DC00, which travels as one four-byte sequence, and the reverse
  // order, which travels as two of three.
  for (char16_t a : edges) {
    for (char16_t b : edges) {
      const std::u16string two{a, b};
      EXPECT_TRUE(Utf8ToUtf16(Utf16ToUtf8(two)) == two) << unsigned{a} << " " << unsigned{b};
    }
  }
}

}  // namespace
}  // namespace base
