// Command-line options: named options with one or two leading dashes, each
// taking its value after "=" or from the next argument (whatever it holds).
// Parsing stops at the first argument that does not begin with a dash (the
// empty argument included), at a lone "-" (kept as a positional argument),
// or after "--" (consumed). The last of repeated options wins.
//
// Text options take any value. Typed options (whole numbers, numbers,
// choices, or a caller's own reading) check each value as it is parsed and
// refuse one that is malformed or out of range with
//   invalid value "TEXT" for flag -NAME: WHY
// so that no value reaches the program that it cannot use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// The whole text as a number the way FlagSet::Float reads one ("0.5",
// "+0.5", "2e-3"): no space, no hexadecimal form; "nan" and "inf" are read,
// so a caller checks the range. For options that hold several numbers.
bool ReadNumber(std::string_view text, double* value);

class FlagSet {
 public:
  // Registers a text option; *value keeps its current text as the default.
  void String(const std::string& name, std::string* value);

  // A whole number in decimal digits (an optional sign first) from min to
  // max, read exactly: "1e3", "1.0", "0x10" and anything past the range of
  // 64 bits are refused, never rounded or wrapped.
  void Int(const std::string& name, int64_t* value, int64_t min, int64_t max);
  void Unsigned(const std::string& name, uint64_t* value, uint64_t max);

  // A finite decimal number from min to max ("0.5", "2e-3"); "nan", "inf"
  // and hexadecimal forms are refused.
  void Float(const std::string& name, double* value, double min, double max);

  // One of choices, compared byte for byte.
  void Choice(const std::string& name, std::string* value, std::vector<std::string> choices);

  // A value that the caller reads: parse returns why a text is refused,
  // which follows "invalid value ... for flag -NAME: ".
  void Custom(const std::string& name, std::function<Status(const std::string& text)> parse);

  enum class Outcome { kOk, kHelp, kError };
  // kHelp for -h/-help (with or without "=value"); kError with message() set
  // to one of "flag provided but not defined: -NAME", "flag needs an
  // argument: -NAME", "bad flag syntax: ARG" or the invalid value line above.
  Outcome Parse(const std::vector<std::string>& args);

  const std::string& message() const { return message_; }
  // The arguments left after the options.
  const std::vector<std::string>& args() const { return args_; }
  // Whether the last Parse met the option (with any value).
  bool Given(const std::string& name) const;

 private:
  struct Option {
    std::string name;
    std::function<Status(const std::string& text)> set;
    bool given = false;
  };
  std::vector<Option> options_;
  std::vector<std::string> args_;
  std::string message_;
};

}  // namespace base
