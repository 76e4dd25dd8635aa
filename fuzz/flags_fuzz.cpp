// Argument lists through base::FlagSet with the command's two options and a
// whole-number option -n from -1000 to 1000. The input is split at NUL bytes
// into arguments (a real argv cannot hold one). Every outcome, message,
// value and positional argument must match a second, plainly written
// reading of the option rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/quote.h"

namespace {

using Outcome = base::FlagSet::Outcome;

// The defaults must equal those the harness gives its own variables before Parse, or an input that
// sets no option would already differ.
struct Expected {
  Outcome outcome = Outcome::kOk;
  std::string message;
  std::string o = "default-o", weights;
  int64_t n = 7;
  std::vector<std::string> rest;
};

// An optional sign, then decimal digits only, within -1000..1000.
bool plainWhole(const std::string& text, int64_t* value) {
  std::size_t i = 0;
  bool negative = false;
  // Takes the sign and steps past it in one go; a second sign then fails the digit test.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Refuses an empty text and a lone sign.
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Tested after each digit, so v never exceeds 10009. Leading zeros are harmless: 0001000 is
    // accepted as 1000.
    if (v > 1000) return false;  // also keeps v far from overflow
  }
  *value = negative ? -v : v;
  return true;
}

// Reads left to right and returns at the first error or help request, so the earliest problem
// decides the message.
Expected plainParse(const std::vector<std::string>& args) {
  Expected e;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The first argument that is no option ends the options, and it stays in rest with everything
    // after it. An empty argument and a single dash count as such.
    if (a.empty() || a[0] != '-' || a == "-") break;
    // The double dash is itself dropped: only what follows it is positional.
    if (a == "--") {
      ++i;
      break;
    }
    // An argument made of dashes alone, such as ---, has no other character to find; min turns
    // npos into its length, 3, which is refused below.
    const std::size_t dashes = std::min(a.find_first_not_of('-'), a.size());
    const std::size_t eq = a.find('=');
    const std::size_t name_end = eq == std::string::npos ? a.size() : eq;
    // Catches three or more dashes and an empty name, as in -=x, where the name would end at 1,
    // just where the dashes end.
    if (dashes > 2 || name_end <= dashes) {
      e.outcome = Outcome::kError;
      e.message = "bad flag syntax: " + a;
      return e;
    }
    const std::string name = a.substr(dashes, name_end - dashes);
    std::string* target = name == "o" ? &e.o : name == "weights" ? &e.weights : nullptr;
    std::string n_text;
    // The value of -n is kept as text first, because it still has to be parsed and is quoted in
    // the error message.
    if (name == "n") target = &n_text;
    if (target == nullptr) {
      // Help is only recognised here, after the defined names, and even when written with a value,
      // as in -h=x.
      e.outcome = name == "h" || name == "help" ? Outcome::kHelp : Outcome::kError;
      if (e.outcome == Outcome::kError) e.message = "flag provided but not defined: -" + name;
      return e;
    }
    // Only the first equals sign splits, so -o=a=b gives a=b, and -o= gives an empty value.
    // Without one the next argument is taken whatever it looks like: -o -n sets o to -n.
    if (eq != std::string::npos) {
      *target = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      *target = args[++i];
    } else {
      e.outcome = Outcome::kError;
      e.message = "flag needs an argument: -" + name;
      return e;
    }
    if (name == "n" && !plainWhole(n_text, &e.n)) {
      e.outcome = Outcome::kError;
      e.message = "invalid value " + base::Quote(n_text) +
                  " for flag -n: want a whole number from -1000 to 1000";
      return e;
    }
  }
  e.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return e;
}

[[noreturn]] void fail(const char* what, const std::string& got, const std::string& want) {
  std::fprintf(stderr, "flags_fuzz: %s\n  got:  %s\n  want: %s\n", what, got.c_str(), want.c_str());
  std::abort();
}

const char* name(Outcome o) {
  return o == Outcome::kOk ? "ok" : o == Outcome::kHelp ? "help" : "error";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Neighbouring NULs give an empty argument between them, but a NUL at the very end adds none.
  // Input beyond 64 arguments is dropped for both parsers alike.
  while (!rest.empty() && args.size() < 64) {
    const std::size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
  }

  std::string o = "default-o", weights;
  int64_t n = 7;
  base::FlagSet flags;
  flags.String("o", &o);
  flags.String("weights", &weights);
  flags.Int("n", &n, -1000, 1000);
  const Outcome got = flags.Parse(args);
  const Expected want = plainParse(args);
  if (got != want.outcome) fail("outcome", name(got), name(want.outcome));
  if (got == Outcome::kError && flags.message() != want.message)
    fail("message", flags.message(), want.message);
  // After help or an error the option values and positional arguments are not compared.
  if (got != Outcome::kOk) return 0;
  if (!flags.message().empty()) fail("message after success", flags.message(), "");
  if (o != want.o) fail("-o", o, want.o);
  if (weights != want.weights) fail("-weights", weights, want.weights);
  if (n != want.n) fail("-n", std::to_string(n), std::to_string(want.n));
  if (flags.args() != want.rest)
    fail("positional arguments", std::to_string(flags.args().size()),
         std::to_string(want.rest.size()));
  return 0;
}
