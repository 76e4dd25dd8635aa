/*
 * Pins down what Parse accepts, what it refuses and what it hands back. Literal inputs go through
 * Parse one at a time; a refused input is judged by its error, an accepted one by the kind, text,
 * offset and children of its Value. The nesting test builds most of its inputs with Nested and
 * runs inside OnSmallStack.
 */
#include "base/json.h"


#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/small_stack.h"

namespace base::json {
namespace {

using testing_support::OnSmallStack;

// Wraps inner in depth copies of open and close: Nested(2, "[", "]") gives [[1]]. The number
// inside adds no level, so depth is exactly the count of containers.
std::string Nested(int depth, std::string_view open, std::string_view close,
                   std::string_view inner = "1") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonTest, RefusesBadGrammar) {
  // Each case is a C string, so an input ends at its first zero byte. The no-break space is a
  // literal apart from the 1 because a hex escape takes in every hex digit after it.
  const char* cases[] = {
      "", " \n\t\r ", "{", "[", "[1,]", "[,1]", "{\"a\":1,}", "{,}", "{\"a\" 1}",
      "{\"a\":}", "{1:2}", "{'a':1}", "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+",
      "0x10", "1.5e3.2", "NaN", "Infinity", "-Infinity", "tru", "nul", "nulll",
      "True", "[1 2]", "{} ,", "{},", "1 2", "\"abc", "\"\\", "\"\\x\"", "\"\\u12g4\"",
      "\"\\u12\"", "\"\\U0041\"", "\"a\x01b\"", "\"a\nb\"", "\"\t\"", "\f1", "\v1",
      "\xEF\xBB\xBF{}", "\xC2\xA0" "1", "[1]]", "{}}", "\"a\"\"b\"", "[\"a\":1]",
  };
  for (const char* c : cases) {
    auto v = Parse(c);
    ASSERT_FALSE(v.has_value()) << "input: " << c;
    EXPECT_TRUE(v.error().message.starts_with("json: ")) << v.error().message;
  }
}

TEST(JsonTest, MessagesNameWhatAndWhere) {
  struct Case {
    std::string input, message;
  } cases[] = {
      {"", "json: unexpected end of input at offset 0"},
      {"{}, ", "json: unexpected character ',' after top-level value at offset 2"},
      {"[1,]", "json: unexpected character ']' looking for a value at offset 3"},
      {"\"a\x01\"", "json: unexpected byte 0x01 in string at offset 2"},
      {"{\"a\":1", "json: unexpected end of input at offset 6"},
      {"\"\\q\"", "json: unexpected character 'q' in string escape at offset 2"},
      {"\"\\u00zz\"", "json: invalid \\u escape at offset 1"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.input);
    ASSERT_FALSE(v.has_value()) << c.input;
    EXPECT_EQ(v.error().message, c.message);
  }
}

TEST(JsonTest, KeepsNumbersAsWritten) {
  // The 30-digit integer overflows 64 bits and the long fraction has more digits than a double
  // holds, so converting and printing back would not pass.
  for (std::string n : {"0", "-0", "12", "-0.0e+10", "1E5", "1e-05", "3.40282356779733661637539395458142568448e38",
                        "123456789012345678901234567890"}) {
    auto v = Parse(" " + n + "\n");
    ASSERT_TRUE(v.has_value()) << n << ": " << v.error().message;
    EXPECT_EQ(v->kind, Kind::kNumber);
    EXPECT_EQ(v->text, n);
  }
}

TEST(JsonTest, ReadsLiteralsArraysAndObjects) {
  auto v = Parse(" {\"a\" : [true, false, null, \"x\", {}, []], \"b\":{\"c\":-1}} ");
  ASSERT_TRUE(v.has_value()) << v.error().message;
  ASSERT_EQ(v->kind, Kind::kObject);
  ASSERT_EQ(v->members.size(), 2u);
  const Value& a = v->members[0].value;
  EXPECT_EQ(v->members[0].key, "a");
  ASSERT_EQ(a.kind, Kind::kArray);
  ASSERT_EQ(a.items.size(), 6u);
  EXPECT_EQ(a.items[0].kind, Kind::kTrue);
  EXPECT_EQ(a.items[1].kind, Kind::kFalse);
  EXPECT_EQ(a.items[2].kind, Kind::kNull);
  EXPECT_EQ(a.items[3].text, "x");
  EXPECT_EQ(a.items[4].kind, Kind::kObject);
  EXPECT_EQ(a.items[5].kind, Kind::kArray);
  // The offset is that of the opening quote, with the input's leading space counted as byte 0.
  EXPECT_EQ(a.items[3].offset, 28u);
  EXPECT_EQ(v->members[1].value.members[0].value.text, "-1");
}

TEST(JsonTest, KeepsEveryMemberInOrder) {
  auto v = Parse("{\"a\":1,\"b\":2,\"a\":3,\"a\":null}");
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->members.size(), 4u);
  const char* keys[] = {"a", "b", "a", "a"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v->members[i].key, keys[i]);
  EXPECT_EQ(v->members[2].value.text, "3");
  EXPECT_EQ(v->members[3].value.kind, Kind::kNull);
}

TEST(JsonTest, DecodesStrings) {
  struct Case {
    std::string input, text;
  } cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9\u20ac")", "A\xC3\xA9\xC3\xA9\xE2\x82\xAC"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      // Lone surrogates become U+FFFD; what follows is read on its own.
      {R"("\ud83d")", "\xEF\xBF\xBD"},
      {R"("\ude00x")", "\xEF\xBF\xBDx"},
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // Raw text: valid UTF-8 and DEL kept, each invalid byte one U+FFFD.
      {"\"\xC3\xA9\x7F\xF0\x9F\x98\x80\"", "\xC3\xA9\x7F\xF0\x9F\x98\x80"},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
      {"\"a\xE2\x82\"", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xC0\xAF\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\xF4\x90\x80\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.input);
    ASSERT_TRUE(v.has_value()) << c.input << ": " << v.error().message;
    EXPECT_EQ(v->kind, Kind::kString);
    EXPECT_EQ(v->text, c.text) << c.input;
  }
  // Keys are decoded the same way.
  auto v = Parse("{\"\\u004b\xFF\":1}");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->members[0].key, "K\xEF\xBF\xBD");
}

TEST(JsonTest, LimitsNesting) {
  OnSmallStack([] {
    for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
      EXPECT_TRUE(Parse(Nested(kMaxDepth, open, close)).has_value()) << open;
      auto deeper = Parse(Nested(kMaxDepth + 1, open, close));
      ASSERT_FALSE(deeper.has_value());
      // The limit is spelled out here, so a change of kMaxDepth must change this text too.
      EXPECT_TRUE(deeper.error().message.starts_with("json: nesting deeper than 1000"))
          << deeper.error().message;
      // Far too deep, and unclosed: refused without running out of stack.
      EXPECT_FALSE(Parse(std::string(1000000, open[0])).has_value());
      // Closed this time, so depth is the only ground for refusal.
      EXPECT_FALSE(Parse(Nested(1000000, open, close)).has_value());
    }
    std::string mixed;
    // Each round opens an array and an object, so 600 rounds make 1200 levels, past kMaxDepth
    // though neither kind alone is.
    for (int i = 0; i < 600; ++i) mixed += "[{\"k\":";
    EXPECT_FALSE(Parse(mixed).has_value());
  });
}

}  // namespace
}  // namespace base::json
