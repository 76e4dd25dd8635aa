/*
 * Checks the exact text produced for markup, control characters, broken UTF-8 and each base64
 * padding length. Parsing the output again shows that the escapes change only the spelling, not
 * the value.
 */
#include "cmd/roost-review/script_json.h"

#include "base/json.h"
#include "gtest/gtest.h"

namespace review {
namespace {

std::string json(std::string_view bytes) {
  std::string out;
  AppendJsonString(&out, bytes);
  return out;
}

TEST(AppendJsonString, EscapesWhatCouldEndTheScriptElement) {
  EXPECT_EQ(json("</script><!--&"), "\"\\u003c/script\\u003e\\u003c!--\\u0026\"");
  EXPECT_EQ(json("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(json("\n\r\t\x01"), "\"\\u000a\\u000d\\u0009\\u0001\"");
  EXPECT_EQ(json("\xE2\x80\xA8\xE2\x80\xA9"), "\"\\u2028\\u2029\"");
  EXPECT_EQ(json("\xC3\xA9\xF0\x9F\xA6\x87"), "\"\xC3\xA9\xF0\x9F\xA6\x87\"");
}

TEST(AppendJsonString, InvalidUtf8BecomesReplacementCharacters) {
  // The literals are split because a hex escape would otherwise take the following b as another
  // digit. The final byte starts a two-byte sequence that never finishes.
  EXPECT_EQ(json("a\xFF" "b\xC3"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
  EXPECT_FALSE(IsValidUtf8("a\xFF"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_TRUE(IsValidUtf8("\xC3\xA9"));
}

TEST(AppendJsonString, ReadsBackAsTheSameText) {
  const std::string text = "<script>alert(\"1\")</script>\n\xE2\x80\xA8 \xC3\xA9 &amp;";
  auto value = base::json::Parse(json(text));
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(value->text, text);
}

TEST(Base64, Padding) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  // High bytes exercise the unsigned handling, and the fourth byte leaves a remainder of one.
  EXPECT_EQ(Base64("\xFF\xFE\xFD\xFC"), "//79/A==");
}

}  // namespace
}  // namespace review
