#include "base/flags.h"

#include <cstddef>
#include <string_view>

namespace base {

void FlagSet::String(const std::string& name, std::string* value) {
  options_.push_back({name, value});
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args) {
  message_.clear();
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view rest(arg);
    rest.remove_prefix(1);
    if (rest[0] == '-') {
      if (rest.size() == 1) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
      rest.remove_prefix(1);
    }
    if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
      message_ = "bad flag syntax: " + arg;
      return Outcome::kError;
    }
    ++i;
    std::size_t eq = rest.find('=');
    std::string name(rest.substr(0, eq));
    Option* option = nullptr;
    for (Option& o : options_) {
      if (o.name == name) option = &o;
    }
    if (option == nullptr) {
      if (name == "h" || name == "help") return Outcome::kHelp;
      message_ = "flag provided but not defined: -" + name;
      return Outcome::kError;
    }
    if (eq != std::string_view::npos) {
      *option->value = std::string(rest.substr(eq + 1));
    } else if (i < args.size()) {
      *option->value = args[i++];
    } else {
      message_ = "flag needs an argument: -" + name;
      return Outcome::kError;
    }
  }
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::kOk;
}

}  // namespace base
