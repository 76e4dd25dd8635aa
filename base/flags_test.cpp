/*
 * Checks FlagSet through its public calls: how arguments are split into options and positionals,
 * how typed values are accepted or refused, and what Given reports. The first two tests run tables
 * of cases, each with a new FlagSet and new variables so that nothing carries over. They compare
 * the outcome, the message and the variables, including those that must not have changed. The last
 * test parses twice with one FlagSet to see that the record of given options starts afresh.
 */
#include "base/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace base {
namespace {

using Args = std::vector<std::string>;

// The value of -o is compared for errors and help as well, which shows what was stored before
// parsing stopped: "-o a -help d" leaves "a".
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
  // The cases cover the ways parsing can end: at a plain, empty or "-" argument, after "--", at
  // the end of the list, on help and on an error. "--weights" with no value shows that messages
  // name the option with one dash however it was typed.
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
    // Brackets around each argument make an empty one visible in the trace, as in "[-o][][dir]".
    std::string joined;
    for (const std::string& a : c.in) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    std::string o = "default", weights;
    FlagSet flags;
    flags.String("o", &o);
    flags.String("weights", &weights);
    // A wrong outcome ends the whole test here, as the checks after it would mean little.
    ASSERT_EQ(flags.Parse(c.in), c.outcome) << flags.message();
    EXPECT_EQ(o, c.o);
    EXPECT_EQ(flags.message(), c.message);
    if (c.outcome == kOk) {
      EXPECT_EQ(flags.args(), c.rest);
    }
  }
}

// Typed options: each value read exactly or refused with one line, and the
// variable left as it was when refused.
TEST(FlagSetTest, TypedValues) {
  // The defaults equal the starting values of the variables in the loop below. A row therefore
  // names only what should change, and a refused row checks that its variable was left alone. Rows
  // are filled by position, so one that sets lr has to give n and seed first.
  struct Typed {
    Args in;
    std::string message;  // empty: parsed
    int64_t n = 7;
    uint64_t seed = 1;
    double lr = 0.5;
    std::string mode = "a";
  };
  // These texts must agree with the limits registered in the loop; FlagSet builds its messages
  // from those.
  const std::string n_want = "want a whole number from -5 to 1000";
  const std::string seed_want = "want a whole number from 0 to 18446744073709551615";
  const std::string lr_want = "want a number from 0 to 1";
  // Several values sit on an edge. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it
  // would come back changed if it were read through one. 9223372036854775808 and
  // 18446744073709551616 are one past the signed and unsigned 64-bit ranges and must be refused,
  // not wrapped. "-n 5 -n x" keeps the 5, since the first value was stored before the second
  // failed. "x\n" must appear escaped, which keeps the message on one line.
  const Typed cases[] = {
      {{"-n", "12"}, "", 12},
      {{"-n=-5"}, "", -5},
      {{"-n", "+1000"}, "", 1000},
      {{"-n", "0012"}, "", 12},
      {{"-n", "1001"}, "invalid value \"1001\" for flag -n: " + n_want},
      {{"-n", "-6"}, "invalid value \"-6\" for flag -n: " + n_want},
      {{"-n", "nan"}, "invalid value \"nan\" for flag -n: " + n_want},
      {{"-n", "1e2"}, "invalid value \"1e2\" for flag -n: " + n_want},
      {{"-n", "12.0"}, "invalid value \"12.0\" for flag -n: " + n_want},
      {{"-n", "0x10"}, "invalid value \"0x10\" for flag -n: " + n_want},
      {{"-n", " 1"}, "invalid value \" 1\" for flag -n: " + n_want},
      {{"-n", "1 "}, "invalid value \"1 \" for flag -n: " + n_want},
      {{"-n", ""}, "invalid value \"\" for flag -n: " + n_want},
      {{"-n", "+"}, "invalid value \"+\" for flag -n: " + n_want},
      {{"-n", "+-1"}, "invalid value \"+-1\" for flag -n: " + n_want},
      {{"-n", "9223372036854775808"}, "invalid value \"9223372036854775808\" for flag -n: " + n_want},
      {{"-n", "-9223372036854775809"},
       "invalid value \"-9223372036854775809\" for flag -n: " + n_want},
      {{"-n", "5", "-n", "x"}, "invalid value \"x\" for flag -n: " + n_want, 5},
      {{"-n", "x\n"}, "invalid value \"x\\n\" for flag -n: " + n_want},
      {{"-seed", "18446744073709551615"}, "", 7, 18446744073709551615ull},
      {{"-seed", "9007199254740993"}, "", 7, 9007199254740993ull},
      {{"-seed", "18446744073709551616"},
       "invalid value \"18446744073709551616\" for flag -seed: " + seed_want},
      {{"-seed", "-1"}, "invalid value \"-1\" for flag -seed: " + seed_want},
      {{"-lr", "2e-3"}, "", 7, 1, 2e-3},
      {{"-lr", "1"}, "", 7, 1, 1},
      {{"-lr", ".25"}, "", 7, 1, 0.25},
      {{"-lr", "-0"}, "", 7, 1, 0},
      {{"-lr", "1.0000001"}, "invalid value \"1.0000001\" for flag -lr: " + lr_want},
      {{"-lr", "nan"}, "invalid value \"nan\" for flag -lr: " + lr_want},
      {{"-lr", "inf"}, "invalid value \"inf\" for flag -lr: " + lr_want},
      {{"-lr", "-inf"}, "invalid value \"-inf\" for flag -lr: " + lr_want},
      {{"-lr", "0x1p-2"}, "invalid value \"0x1p-2\" for flag -lr: " + lr_want},
      {{"-lr", "1e999"}, "invalid value \"1e999\" for flag -lr: " + lr_want},
      {{"-lr", "0.5x"}, "invalid value \"0.5x\" for flag -lr: " + lr_want},
      {{"-mode", "c"}, "", 7, 1, 0.5, "c"},
      {{"-mode", "C"}, "invalid value \"C\" for flag -mode: want a, b or c"},
      {{"-mode="}, "invalid value \"\" for flag -mode: want a, b or c"},
      {{"-pair", "1,2"}, ""},
      {{"-pair", "12"}, "invalid value \"12\" for flag -pair: want two numbers"},
  };
  for (const Typed& c : cases) {
    std::string joined;
    for (const std::string& a : c.in) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    int64_t n = 7;
    uint64_t seed = 1;
    double lr = 0.5;
    std::string mode = "a";
    FlagSet flags;
    flags.Int("n", &n, -5, 1000);
    // With the largest possible limit, the only values refused for size are those that do not fit
    // 64 bits.
    flags.Unsigned("seed", &seed, UINT64_MAX);
    flags.Float("lr", &lr, 0, 1);
    flags.Choice("mode", &mode, {"a", "b", "c"});
    // Stores nothing and only judges the text, which shows that a reason returned by the caller
    // ends up behind the usual "invalid value" beginning.
    flags.Custom("pair", [](const std::string& text) -> Status {
      if (text.find(',') == std::string::npos) return Fail("want two numbers");
      return {};
    });
    const FlagSet::Outcome outcome = flags.Parse(c.in);
    EXPECT_EQ(flags.message(), c.message);
    // An empty message in the row stands for success, so the expected outcome follows from it.
    EXPECT_EQ(outcome, c.message.empty() ? kOk : kError);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(seed, c.seed);
    // Exact comparison works here: from_chars and the compiler both turn the same decimal text
    // into the nearest double.
    EXPECT_EQ(lr, c.lr);
    EXPECT_EQ(mode, c.mode);
  }
}

TEST(FlagSetTest, GivenTellsWhichOptionsTheLastParseMet) {
  std::string o;
  int64_t n = 0;
  FlagSet flags;
  flags.String("o", &o);
  flags.Int("n", &n, 0, 10);
  // The value is empty, yet the option counts as given; that is how a caller can tell "-o ''" from
  // no -o at all.
  ASSERT_EQ(flags.Parse({"-o", "", "d"}), kOk);
  EXPECT_TRUE(flags.Given("o"));
  EXPECT_FALSE(flags.Given("n"));
  // A name that was never registered gives false instead of an error.
  EXPECT_FALSE(flags.Given("undefined"));
  // The second Parse clears the marks of the first, so -o is no longer given, although the
  // variable o is not reset.
  ASSERT_EQ(flags.Parse({"-n=3"}), kOk);
  EXPECT_FALSE(flags.Given("o"));
  EXPECT_TRUE(flags.Given("n"));
}

}  // namespace
}  // namespace base
