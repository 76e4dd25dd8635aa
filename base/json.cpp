/*
 * Turns JSON text into a tree of Value nodes in one forward pass, with pos_ as the cursor.
 * ParseTree alternates between ParseValue, which reads down to the next scalar or empty container,
 * and a loop that closes containers or asks NextSlot for the place of the next element. A syntax
 * error stops the parse at once and comes back with its byte offset. Invalid UTF-8 and lone
 * surrogate escapes inside strings are no errors: they become the replacement rune. Numbers keep
 * their spelling and are not converted.
 */
#include "base/json.h"

#include <string>
#include <vector>

#include "base/utf8.h"

namespace base::json {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view input) : in_(input) {}

  Status Document(Value* out) {
    if (auto s = ParseTree(out); !s) return s;
    SkipSpace();
    if (pos_ < in_.size()) return Unexpected("after top-level value");
    return {};
  }

 private:
  bool AtEnd() const { return pos_ >= in_.size(); }
  // Needs !AtEnd(). The unsigned cast makes bytes from 0x80 up compare as large values, not as
  // negative ones where char is signed.
  unsigned char Peek() const { return static_cast<unsigned char>(in_[pos_]); }

  void SkipSpace() {
    while (!AtEnd()) {
      char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  std::unexpected<Error> Fail(const std::string& what, std::size_t at) const {
    return base::Fail("json: " + what + " at offset " + std::to_string(at));
  }

  // The byte at pos_ does not fit here (or the input ended).
  std::unexpected<Error> Unexpected(const char* where) const {
    if (AtEnd()) return Fail("unexpected end of input", pos_);
    unsigned char c = Peek();
    std::string shown;
    // Space, control bytes, DEL and bytes from 0x80 up are shown in hex, so a newline reads as
    // byte 0x0a.
    if (c > 0x20 && c < 0x7F) {
      shown = std::string("character '") + static_cast<char>(c) + "'";
    } else {
      static const char hex[] = "0123456789abcdef";
      shown = std::string("byte 0x") + hex[c >> 4] + hex[c & 15];
    }
    return Fail("unexpected " + shown + " " + where, pos_);
  }

  // The containers not yet closed are kept in `open`, on the heap, so parsing
  // itself never recurses; the depth limit protects whoever walks or frees
  // the tree recursively.
  Status ParseTree(Value* root) {
    std::vector<Value*> open;
    Value* slot = root;  // where the next value goes
    for (;;) {
      // On success a scalar or an empty container has just been finished, and the containers
      // around it are on open. For [[],1] the outer array is pushed, the inner one ends without a
      // push, and the loop below reads the comma.
      if (auto s = ParseValue(slot, &open); !s) return s;
      // After a value: close containers until one wants another element.
      for (;;) {
        if (open.empty()) return {};
        Value* top = open.back();
        SkipSpace();
        char close = top->kind == Kind::kArray ? ']' : '}';
        const char* where =
            top->kind == Kind::kArray ? "after array element" : "after object member";
        if (AtEnd()) return Unexpected(where);
        if (Peek() == close) {
          ++pos_;
          open.pop_back();
          continue;
        }
        if (Peek() != ',') return Unexpected(where);
        ++pos_;
        // Only the innermost open container grows, and only after its last element is finished. No
        // pointer in open leads into the elements that growth may move, so those pointers stay
        // valid.
        auto next = NextSlot(top);
        if (!next) return std::unexpected(next.error());
        slot = *next;
        break;
      }
    }
  }

  // A scalar into *out, or the start of a container, which is then pushed
  // on *open unless it is empty.
  Status ParseValue(Value* out, std::vector<Value*>* open) {
    for (;;) {
      SkipSpace();
      out->offset = pos_;
      if (AtEnd()) return Unexpected("looking for a value");
      unsigned char c = Peek();
      if (c != '[' && c != '{') return ParseScalar(out);
      // Checked before the test for an empty container, so an empty one that is a level too deep
      // fails as well.
      if (open->size() >= static_cast<std::size_t>(kMaxDepth))
        return Fail("nesting deeper than " + std::to_string(kMaxDepth), pos_);
      out->kind = c == '[' ? Kind::kArray : Kind::kObject;
      ++pos_;
      SkipSpace();
      // Only here may a container close without a further element. After a comma, NextSlot or
      // ParseValue insists on one, so [1,] fails at the bracket.
      if (!AtEnd() && Peek() == (c == '[' ? ']' : '}')) {
        ++pos_;
        return {};
      }
      open->push_back(out);
      auto next = NextSlot(out);
      if (!next) return std::unexpected(next.error());
      out = *next;
    }
  }

  // A new element of the container: an array's next item, or an object's
  // next member, whose key and colon are read here.
  Result<Value*> NextSlot(Value* container) {
    if (container->kind == Kind::kArray) return &container->items.emplace_back();
    SkipSpace();
    if (AtEnd() || Peek() != '"') return Unexpected("looking for an object key");
    // Added without a search for an equal key, so duplicate keys all stay, in input order.
    Member& m = container->members.emplace_back();
    if (auto s = ParseString(&m.key); !s) return std::unexpected(s.error());
    SkipSpace();
    if (AtEnd() || Peek() != ':') return Unexpected("after object key");
    ++pos_;
    return &m.value;
  }

  Status ParseScalar(Value* out) {
    switch (Peek()) {
      case '"': out->kind = Kind::kString; return ParseString(&out->text);
      case 't': out->kind = Kind::kTrue; return Literal("true");
      case 'f': out->kind = Kind::kFalse; return Literal("false");
      case 'n': out->kind = Kind::kNull; return Literal("null");
      default: break;
    }
    if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) {
      out->kind = Kind::kNumber;
      return ParseNumber(&out->text);
    }
    return Unexpected("looking for a value");
  }

  Status Literal(std::string_view word) {
    for (char c : word) {
      if (AtEnd() || in_[pos_] != c) return Unexpected("in literal");
      ++pos_;
    }
    return {};
  }

  bool Digit() const { return !AtEnd() && Peek() >= '0' && Peek() <= '9'; }

  Status Digits() {
    if (!Digit()) return Unexpected("in number");
    while (Digit()) ++pos_;
    return {};
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  Status ParseNumber(std::string* text) {
    std::size_t start = pos_;
    if (Peek() == '-') ++pos_;
    // A leading 0 ends the integer part: 01 gives the number 0, and the caller then rejects the 1
    // as unexpected.
    if (!AtEnd() && Peek() == '0') {
      ++pos_;
    } else if (auto s = Digits(); !s) {
      return s;
    }
    if (!AtEnd() && Peek() == '.') {
      ++pos_;
      if (auto s = Digits(); !s) return s;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (auto s = Digits(); !s) return s;
    }
    text->assign(in_.substr(start, pos_ - start));
    return {};
  }

  // The value of four hex digits at `at`, or -1.
  long Hex4(std::size_t at) const {
    // The first test keeps the unsigned subtraction in the second from wrapping around.
    if (at > in_.size() || in_.size() - at < 4) return -1;
    long v = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      char c = in_[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return -1;
      v = v * 16 + d;
    }
    return v;
  }

  Status ParseString(std::string* out) {
    ++pos_;  // opening quote
    for (;;) {
      if (AtEnd()) return Unexpected("in string");
      unsigned char c = Peek();
      if (c == '"') {
        ++pos_;
        return {};
      }
      if (c < 0x20) return Unexpected("in string");
      if (c == '\\') {
        if (auto s = Escape(out); !s) return s;
      } else if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        ++pos_;
      } else {
        Rune r = DecodeRune(in_.substr(pos_));
        if (r.rune == kInvalidRune) {
          AppendRune(out, kReplacementRune);
        } else {
          out->append(in_.substr(pos_, r.size));
        }
        pos_ += r.size;
      }
    }
  }

  // An escape at pos_ (the backslash).
  Status Escape(std::string* out) {
    ++pos_;
    if (AtEnd()) return Unexpected("in string escape");
    char c = in_[pos_];
    // Pairs of an escape letter and the byte it stands for, hence the step of 2.
    const char* simple = "\"\"\\\\//b\bf\fn\nr\rt\t";
    for (const char* p = simple; *p; p += 2) {
      if (*p == c) {
        out->push_back(p[1]);
        ++pos_;
        return {};
      }
    }
    if (c != 'u') return Unexpected("in string escape");
    long u = Hex4(pos_ + 1);
    if (u < 0) return Fail("invalid \\u escape", pos_ - 1);
    // Skips the u and its four digits, so pos_ stands where the backslash of a low surrogate would
    // be.
    pos_ += 5;
    char32_t rune = static_cast<char32_t>(u);
    if (rune >= 0xD800 && rune <= 0xDFFF) {
      rune = kReplacementRune;
      long low = -1;
      if (u < 0xDC00 && in_.size() - pos_ >= 6 && in_[pos_] == '\\' &&
          in_[pos_ + 1] == 'u') {
        low = Hex4(pos_ + 2);
      }
      // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Without a fitting
      // low half pos_ stays put, and an escape that follows is read on its own.
      if (low >= 0xDC00 && low <= 0xDFFF) {
        rune = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
               (static_cast<char32_t>(low) - 0xDC00);
        pos_ += 6;
      }
    }
    AppendRune(out, rune);
    return {};
  }

  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<Value> Parse(std::string_view input) {
  Value value;
  Parser parser(input);
  // A failed parse may have filled part of value; that partial tree is dropped and only the error
  // goes out.
  if (auto s = parser.Document(&value); !s) return std::unexpected(s.error());
  return value;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kFalse:
    case Kind::kTrue: return "boolean";
    case Kind::kNumber: return "number";
    case Kind::kString: return "string";
    case Kind::kArray: return "array";
    case Kind::kObject: return "object";
  }
  // Reached only when kind holds none of the enumerators above.
  return "value";
}

}  // namespace base::json
