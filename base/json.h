// A strict JSON reader (RFC 8259) that keeps everything a decoder may need:
// numbers as their literal text, object members in order with duplicates.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base::json {

enum class Kind { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };

struct Member;

struct Value {
  Kind kind = Kind::kNull;
  // kNumber: the literal as written; kString: the decoded text (UTF-8).
  std::string text;
  std::vector<Value> items;     // kArray
  std::vector<Member> members;  // kObject, in input order, repeats kept
  std::size_t offset = 0;       // where the value starts in the input
};

struct Member {
  std::string key;
  Value value;
};

// Arrays and objects nest at most this deep, so no input exhausts the stack.
inline constexpr int kMaxDepth = 1000;

// Exactly one value with optional whitespace around it. Invalid UTF-8 inside
// a string becomes U+FFFD, one per invalid byte; so does a lone surrogate
// escape. Errors read "json: <what> at offset <n>".
Result<Value> Parse(std::string_view input);

// "null", "string", "number", ... for messages.
const char* KindName(Kind kind);

}  // namespace base::json
