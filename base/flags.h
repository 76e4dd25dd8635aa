// Command-line options: named text options with one or two leading dashes,
// each taking its value after "=" or from the next argument (whatever it
// holds). Parsing stops at the first argument that does not begin with a
// dash (the empty argument included), at a lone "-" (kept as a positional
// argument), or after "--" (consumed). The last of repeated options wins.
#pragma once

#include <string>
#include <vector>

namespace base {

class FlagSet {
 public:
  // Registers a text option; *value keeps its current text as the default.
  void String(const std::string& name, std::string* value);

  enum class Outcome { kOk, kHelp, kError };
  // kHelp for -h/-help (with or without "=value"); kError with message() set
  // to one of "flag provided but not defined: -NAME", "flag needs an
  // argument: -NAME" or "bad flag syntax: ARG".
  Outcome Parse(const std::vector<std::string>& args);

  const std::string& message() const { return message_; }
  // The arguments left after the options.
  const std::vector<std::string>& args() const { return args_; }

 private:
  struct Option {
    std::string name;
    std::string* value;
  };
  std::vector<Option> options_;
  std::vector<std::string> args_;
  std::string message_;
};

}  // namespace base
