#include "base/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

using Args = std::vector<std::string>;

struct Case {
  Args in;
  FlagSet::Outcome outcome;
  std::string o;  // value of -o after parsing (default "default")
  Args rest;      // positional arguments, checked when the outcome is kOk
  std::string message;
};

constexpr auto kOk = FlagSet::Outcome::kOk;
constexpr auto kHelp = FlagSet::Outcome::kHelp;
constexpr auto kError = FlagSet::Outcome::kError;

TEST(FlagSetTest, Parse) {
  const Case cases[] = {
      {{}, kOk, "default", {}, ""},
      {{"dir"}, kOk, "default", {"dir"}, ""},
      {{"-o", "-x", "dir"}, kOk, "-x", {"dir"}, ""},
      {{"-o", "", "dir"}, kOk, "", {"dir"}, ""},
      {{"--o=out.csv", "d"}, kOk, "out.csv", {"d"}, ""},
      {{"-o=a=b", "d"}, kOk, "a=b", {"d"}, ""},
      {{"-o=", "d"}, kOk, "", {"d"}, ""},
      {{"-o", "a", "-o", "b", "d"}, kOk, "b", {"d"}, ""},
      {{"-o", "a", "--weights", "w", "d"}, kOk, "a", {"d"}, ""},
      {{"dir", "-o", "x"}, kOk, "default", {"dir", "-o", "x"}, ""},
      {{"--", "-d"}, kOk, "default", {"-d"}, ""},
      {{"-o", "x", "--"}, kOk, "x", {}, ""},
      {{"-", "x"}, kOk, "default", {"-", "x"}, ""},
      {{"", "-o", "x"}, kOk, "default", {"", "-o", "x"}, ""},
      {{"-o"}, kError, "default", {}, "flag needs an argument: -o"},
      {{"--weights"}, kError, "default", {}, "flag needs an argument: -weights"},
      {{"--x"}, kError, "default", {}, "flag provided but not defined: -x"},
      {{"-x=1"}, kError, "default", {}, "flag provided but not defined: -x"},
      {{"-O", "x"}, kError, "default", {}, "flag provided but not defined: -O"},
      {{"---o=x"}, kError, "default", {}, "bad flag syntax: ---o=x"},
      {{"-=x"}, kError, "default", {}, "bad flag syntax: -=x"},
      {{"--=x"}, kError, "default", {}, "bad flag syntax: --=x"},
      {{"-h"}, kHelp, "default", {}, ""},
      {{"--help"}, kHelp, "default", {}, ""},
      {{"--help=yes"}, kHelp, "default", {}, ""},
      {{"-h=1"}, kHelp, "default", {}, ""},
      {{"-o", "a", "-help", "d"}, kHelp, "a", {}, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.in) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    std::string o = "default", weights;
    FlagSet flags;
    flags.String("o", &o);
    flags.String("weights", &weights);
    ASSERT_EQ(flags.Parse(c.in), c.outcome) << flags.message();
    EXPECT_EQ(o, c.o);
    EXPECT_EQ(flags.message(), c.message);
    if (c.outcome == kOk) {
      EXPECT_EQ(flags.args(), c.rest);
    }
  }
}

}  // namespace
}  // namespace base
