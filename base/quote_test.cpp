/*
 * Compares Quote's output with exact texts for plain, control, non-printable and malformed input.
 */
#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

// The NUL case is built by count because a string made from a literal ends at its first NUL. The
// literal before "A" is split so that the letter is not read as another hex digit of \xfe.
// Malformed sequences must show each of their bytes, so "\xe2\x82" yields two escapes.
TEST(QuoteTest, Renders) {
  const struct {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"BATW1\n", R"("BATW1\n")"},
      {"BATW2\n", R"("BATW2\n")"},
      {std::string(6, '\0'), R"("\x00\x00\x00\x00\x00\x00")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"\x01\x1f\x7f", R"("\x01\x1f\x7f")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                  // é as itself
      {"\xe2\x82\xac", "\"\xe2\x82\xac\""},                 // €
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},         // U+1F600
      {"\xc2\xa0", R"("\u00a0")"},
      {"\xc2\x85", R"("\u0085")"},
      {"\xee\x80\x80", R"("\ue000")"},
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      {"\xe2\x82", R"("\xe2\x82")"},                        // cut short
      {"\xf0\x9f\x98", R"("\xf0\x9f\x98")"},
      {"\xff\xfe" "A", R"("\xff\xfeA")"},
      {"\x80", R"("\x80")"},                                // stray continuation
      {"\xc0\xaf", R"("\xc0\xaf")"},                        // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},                // surrogate
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                 // U+FFFD is printable
      {" x ", R"(" x ")"},
  };
  // The expected text labels a failure, since the raw input may hold unprintable bytes.
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace base
