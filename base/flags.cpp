/*
 * Reads command-line options into variables owned by the caller. Each typed registration wraps its
 * check and its assignment in a function and stores it through Custom; Parse then walks the
 * arguments, finds the option by name and calls that function with the value text. Because the
 * functions keep the pointers they were given, the variables must outlive the last Parse. Parse
 * stops at the first error, and options accepted before it keep their new values.
 */
#include "base/flags.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/quote.h"

namespace base {
namespace {

// A sign of its own is allowed before a number, "+" as well as "-".
std::string_view withoutPlus(std::string_view text) {
  // from_chars takes a minus but no plus, so the plus is cut here. "+-1" and a lone "+" are left
  // whole and then refused by from_chars.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

// The whole text as a T, or false; from_chars reads no space, no base prefix
// and no more than T holds.
template <class T>
bool readWhole(std::string_view text, T* value) {
  text = withoutPlus(text);
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, *value);
  // Requiring stop == end refuses trailing text: for "12.0" an integer read stops at the point.
  return ec == std::errc() && stop == end && !text.empty();
}

template <class T>
std::string text(T value) {
  // Room enough: a 64-bit integer takes at most 20 characters and the shortest form of a double at
  // most 24.
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

bool ReadNumber(std::string_view text, double* value) { return readWhole(text, value); }

void FlagSet::String(const std::string& name, std::string* value) {
  Custom(name, [value](const std::string& text) -> Status {
    *value = text;
    return {};
  });
}

void FlagSet::Int(const std::string& name, int64_t* value, int64_t min, int64_t max) {
  const std::string want = "want a whole number from " + text(min) + " to " + text(max);
  // Copies the pointer, the limits and the message, because the function runs in Parse, long after
  // this call has returned.
  Custom(name, [=](const std::string& t) -> Status {
    int64_t v = 0;
    if (!readWhole(t, &v) || v < min || v > max) return Fail(want);
    *value = v;
    return {};
  });
}

void FlagSet::Unsigned(const std::string& name, uint64_t* value, uint64_t max) {
  const std::string want = "want a whole number from 0 to " + text(max);
  Custom(name, [=](const std::string& t) -> Status {
    uint64_t v = 0;
    if (!readWhole(t, &v) || v > max) return Fail(want);
    *value = v;
    return {};
  });
}

void FlagSet::Float(const std::string& name, double* value, double min, double max) {
  const std::string want = "want a number from " + text(min) + " to " + text(max);
  Custom(name, [=](const std::string& t) -> Status {
    double v = 0;
    // Written as a negated "in range" so that NaN, for which both comparisons are false, is
    // refused.
    if (!ReadNumber(t, &v) || !(v >= min && v <= max)) return Fail(want);
    *value = v;
    return {};
  });
}

void FlagSet::Choice(const std::string& name, std::string* value,
                     std::vector<std::string> choices) {
  std::string want = "want ";
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Three choices read "a, b or c": a comma before the second, "or" before the last.
    if (i > 0) want += i + 1 == choices.size() ? " or " : ", ";
    want += choices[i];
  }
  // The list is moved in only now, after the message has been built from it.
  Custom(name, [=, choices = std::move(choices)](const std::string& t) -> Status {
    for (const std::string& c : choices) {
      if (c == t) {
        *value = t;
        return {};
      }
    }
    return Fail(want);
  });
}

void FlagSet::Custom(const std::string& name,
                     std::function<Status(const std::string& text)> parse) {
  options_.push_back({name, std::move(parse)});
}

bool FlagSet::Given(const std::string& name) const {
  for (const Option& o : options_) {
    if (o.name == name) return o.given;
  }
  return false;
}

FlagSet::Outcome FlagSet::Parse(const std::vector<std::string>& args) {
  message_.clear();
  for (Option& o : options_) o.given = false;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // The size test lets "" and "-" end the options as positional arguments.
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
    // Steps past the option, so that i is at a possible separate value.
    ++i;
    // The first "=" splits, so "-o=a=b" gives the value "a=b".
    std::size_t eq = rest.find('=');
    std::string name(rest.substr(0, eq));
    Option* option = nullptr;
    for (Option& o : options_) {
      if (o.name == name) option = &o;
    }
    if (option == nullptr) {
      // Reached only when no such option is registered, so a program can define its own -h.
      if (name == "h" || name == "help") return Outcome::kHelp;
      message_ = "flag provided but not defined: -" + name;
      return Outcome::kError;
    }
    std::string value;
    if (eq != std::string_view::npos) {
      value = std::string(rest.substr(eq + 1));
    } else if (i < args.size()) {
      // Taken whatever it holds: "-o -x" sets o to "-x".
      value = args[i++];
    } else {
      message_ = "flag needs an argument: -" + name;
      return Outcome::kError;
    }
    if (auto set = option->set(value); !set) {
      message_ = "invalid value " + Quote(value) + " for flag -" + name + ": " + set.error().message;
      return Outcome::kError;
    }
    // Set after the value was accepted, so a refused value does not count as given.
    option->given = true;
  }
  // Only a successful Parse replaces args_; after kHelp or kError it keeps what it held before.
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return Outcome::kOk;
}

}  // namespace base
