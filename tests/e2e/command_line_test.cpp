// The command line: options, usage, exit statuses, start-up refusals, and
// where the results file goes.
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using testing_support::TempDir;

// All probabilities 0.5 with thresholds [0.25, 0.75]: one "Possible LT+ST".
std::string oneFileRun(const std::string& folder, const std::string& results) {
  // The folder appears as it was typed, while the results path is passed separately because it may
  // be tidied: for "d/" the start line keeps the slash, but the path has only one. The carriage
  // return belongs to the progress counter, which is redrawn in place.
  return StartLine(1, folder) + "\r1/1\n  Possible LT+ST  1\nwrote " + results + "\n";
}

// The default results path inside folder, as the program writes it.
std::string defaultPath(const std::string& folder) {
  // Only the default path goes through Native. Paths given with -o are expected back exactly as
  // typed.
  return Native(folder + "/roost_v2_results.csv");
}

// The same row serves every successful case, since it doesn't contain the folder's name and the
// images and weights are the same.
constexpr char kOneRow[] =
    ",a.bmp,Possible LT+ST,Possible,Possible,0.500,0.500,w64,,tiny-1,Possible,0.500\n";

// One run of the program. The error output is compared as a whole, so an extra or missing line
// fails the case.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::string err;
  int status;
  std::string results;  // relative to the working directory; empty: none written
};

// Every case runs in a fresh working directory holding the folders d and -dir
// (one image each), a.csv from an earlier run, and these weights files.
void setUp(const TempDir& dir) {
  dir.WriteFile("d/a.bmp", Image());
  dir.WriteFile("-dir/a.bmp", Image());
  // Has to survive every case unchanged, including the one that names it in an -o that a later -o
  // overrides.
  dir.WriteFile("a.csv", "earlier");
  dir.WriteFile("w", TinyWeights({0, 0, 0}));
  // The three models that follow each break one rule about outputs: too few, the wrong order, the
  // wrong case. Their names "two", "swap" and "low" turn up in the expected messages.
  dir.WriteFile("lt_st", testing_support::WeightsFileFor(TinyModel({0, 0, 0}, {}, {"LT", "ST"}, "two")));
  dir.WriteFile("st_lt_bat",
                testing_support::WeightsFileFor(TinyModel({0, 0, 0}, {}, {"ST", "LT", "Bat"}, "swap")));
  dir.WriteFile("lower",
                testing_support::WeightsFileFor(TinyModel({0, 0, 0}, {}, {"lt", "ST", "Bat"}, "low")));
}

TEST(CommandLineTest, Table) {
  // A std::string, so that the rows below can append it to a literal with +.
  const std::string usage = kUsage;
  // Status 2 stands for a wrong command line, 1 for a refusal at start-up and 0 for success or
  // help. Options end at the first argument that isn't one: in "d -weights" the second word is
  // just another folder, so the result is plain usage and not "flag needs an argument". When the
  // weights and the folder are both missing, the weights are reported, so they are opened first.
  const Case cases[] = {
      {"no arguments", {}, usage, 2, ""},
      {"option after folder", {"-weights", "w", "d", "-o", "x"}, usage, 2, ""},
      {"two folders", {"-weights", "w", "d", "-dir"}, usage, 2, ""},
      {"default path", {"-weights", "w", "d"}, oneFileRun("d", defaultPath("d")), 0,
       "d/roost_v2_results.csv"},
      {"empty after =", {"-weights", "w", "-o=", "d"}, oneFileRun("d", defaultPath("d")),
       0, "d/roost_v2_results.csv"},
      {"empty argument", {"-weights", "w", "-o", "", "d"},
       oneFileRun("d", defaultPath("d")), 0, "d/roost_v2_results.csv"},
      {"folder with slash", {"-weights", "w", "d/"}, oneFileRun("d/", defaultPath("d")),
       0, "d/roost_v2_results.csv"},
      {"two dashes", {"--weights=w", "--o=out.csv", "d"}, oneFileRun("d", "out.csv"), 0,
       "out.csv"},
      {"last -o wins", {"-weights", "w", "-o", "a.csv", "-o", "b.csv", "d"},
       oneFileRun("d", "b.csv"), 0, "b.csv"},
      {"dash value", {"-weights", "w", "-o", "-x", "d"}, oneFileRun("d", "-x"), 0, "-x"},
      {"dash folder", {"-weights", "w", "--", "-dir"},
       oneFileRun("-dir", defaultPath("-dir")), 0, "-dir/roost_v2_results.csv"},
      {"-h", {"-h"}, usage, 0, ""},
      {"-h=1", {"-h=1", "d"}, usage, 0, ""},
      {"--help=yes", {"--help=yes"}, usage, 0, ""},
      {"-help after -o", {"-o", "x.csv", "-help", "d"}, usage, 0, ""},
      {"three dashes", {"---o=x", "d"}, "bad flag syntax: ---o=x\n" + usage, 2, ""},
      {"empty name", {"-=x", "d"}, "bad flag syntax: -=x\n" + usage, 2, ""},
      {"undefined", {"--x", "d"}, "flag provided but not defined: -x\n" + usage, 2, ""},
      {"undefined with value", {"-size=3", "d"}, "flag provided but not defined: -size\n" + usage,
       2, ""},
      {"no value", {"-o"}, "flag needs an argument: -o\n" + usage, 2, ""},
      {"no weights value", {"d", "-weights"}, usage, 2, ""},
      {"weights no value", {"-weights"}, "flag needs an argument: -weights\n" + usage, 2, ""},
      {"missing folder", {"-weights", "w", "missing"}, "roost: missing is not a folder\n", 1, ""},
      {"file as folder", {"-weights", "w", "d/a.bmp"}, "roost: d/a.bmp is not a folder\n", 1, ""},
      {"missing weights first", {"-weights", "nope.weights", "missing"},
       "roost: open nope.weights: " + Sys("no such file or directory", "file not found") + "\n", 1, ""},
      {"folder as weights", {"-weights", "d", "d"}, "roost: read d: is a directory\n", 1, ""},
      {"two outputs", {"-weights", "lt_st", "d"},
       "roost: weights two have outputs [LT ST], want LT,ST,Bat\n", 1, ""},
      {"outputs reordered", {"-weights", "st_lt_bat", "d"},
       "roost: weights swap have outputs [ST LT Bat], want LT,ST,Bat\n", 1, ""},
      {"outputs lower case", {"-weights", "lower", "d"},
       "roost: weights low have outputs [lt ST Bat], want LT,ST,Bat\n", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so a results file left by one can't satisfy the check of
    // another.
    TempDir dir;
    setUp(dir);
    const auto result = Roost(c.args, {.cwd = dir.path()});
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    if (c.results.empty()) {
      // These are the places where a misread command line would have written: the default path,
      // the "x" of the option after the folder, and the "x.csv" given before -help.
      EXPECT_FALSE(Exists(dir.Path("d/roost_v2_results.csv")));
      EXPECT_FALSE(Exists(dir.Path("x")));
      EXPECT_FALSE(Exists(dir.Path("x.csv")));
    } else {
      EXPECT_EQ(testing_support::ReadWholeFile(dir.Path(c.results)),
                std::string(kHeader) + kOneRow);
    }
    EXPECT_EQ(testing_support::ReadWholeFile(dir.Path("a.csv")), "earlier");
  }
}

// The compiled-in model: its name in the start line and the Model column.
TEST(CommandLineTest, DefaultModel) {
  TempDir dir;
  dir.WriteFile("d/a.bmp", Image());
  // No -weights here, so the program falls back on its built-in model.
  const auto result = Roost({"d"}, {.cwd = dir.path()});
  const std::string version = "bat-tiny-v2-exp49-ep7";
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string start = StartLine(1, "d", version) + "\r1/1\n";
  // Only the beginning and the end are compared. The group line between them depends on what the
  // real network makes of the image, which this test leaves open.
  EXPECT_EQ(result.err.substr(0, start.size()), start);
  const std::string end = "  1\nwrote " + defaultPath("d") + "\n";
  // Must come before the subtraction below: sizes are unsigned, so a shorter output would wrap
  // round to a huge offset and substr would throw.
  ASSERT_GE(result.err.size(), end.size());
  EXPECT_EQ(result.err.substr(result.err.size() - end.size()), end);
  const std::string table = testing_support::ReadWholeFile(dir.Path("d/roost_v2_results.csv"));
  const std::string row_start = std::string(kHeader) + ",a.bmp,";
  EXPECT_EQ(table.substr(0, row_start.size()), row_start);
  // Looks for the model's name right after the "w64" field and the empty one behind it, so the
  // calls and probabilities in the row can be anything.
  EXPECT_NE(table.find(",w64,," + version + ","), std::string::npos) << table;
}

}  // namespace
}  // namespace e2e
