// Every tool's command line: numeric options refuse what they cannot use
// with one line and status 2, paths in any script reach every tool intact,
// the trainer starts one worker per processor it may run on, and a system
// that allows no thread gets a message, not a crash; -h and unknown options
// are answered alike by all.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/support/affinity.h"

namespace e2e {
namespace {

using testing_support::RunResult;
using testing_support::TempDir;

RunResult runTool(const std::string& tool, const std::vector<std::string>& args,
                  const testing_support::RunOptions& options = {}) {
  const char* binary = tool == "roost-train"    ? ROOST_TRAIN_BINARY
                       : tool == "roost-eval"   ? ROOST_EVAL_BINARY
                       : tool == "roost-synth"  ? ROOST_SYNTH_BINARY
                       : tool == "roost-review" ? ROOST_REVIEW_BINARY
                       : tool == "roost-sort"   ? ROOST_SORT_BINARY
                                                : ROOST_BINARY;
  std::vector<std::string> argv = ToolCommand(tool, binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return RunBinary(argv, options);
}

struct NumericOption {
  std::string tool, option;
  std::vector<std::string> bad;  // beyond the values no number option takes
  std::vector<std::string> rest;  // the other arguments of an otherwise valid call
};

// Values that no numeric option takes: not numbers, not finite, past 64
// bits, or not the whole text. Past 63 bits only seeds, which are unsigned.
const std::vector<std::string> kNeverNumbers = {
    "nan", "NaN", "inf", "-inf", "1e400", "18446744073709551616", "x", "", "12abc", "1 ",
    "0x10", "--1"};
constexpr char kPastInt64[] = "9223372036854775808";

// Every tool answers -h with its usage and status 0, and an option it does
// not know with that line, the same usage after it, and status 2.
TEST(ToolsTest, HelpAndUnknownOptionsAnswerAlike) {
  TempDir dir;
  for (const std::string tool :
       {"roost", "roost-review", "roost-sort", "roost-synth", "roost-train", "roost-eval"}) {
    SCOPED_TRACE(tool);
    const RunResult help = runTool(tool, {"-h"}, {.cwd = dir.path()});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "");
    EXPECT_TRUE(help.err.starts_with("usage: " + tool + " ") && help.err.ends_with("\n")) << help.err;
    EXPECT_EQ(runTool(tool, {"--help=yes"}, {.cwd = dir.path()}).err, help.err);
    const RunResult unknown = runTool(tool, {"-bogus", "x"}, {.cwd = dir.path()});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err, "flag provided but not defined: -bogus\n" + help.err);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ToolsTest, BadNumbersAreRefusedWithOneLine) {
  const std::vector<std::string> train = {"-labels", "l.csv", "-o", "o.weights"};
  const std::vector<std::string> eval = {"-weights", "w", "-seed", "1", "-n", "1"};
  const std::vector<std::string> synth = {"-n", "1", "-o", "out"};
  const NumericOption options[] = {
      {"roost-train", "epochs", {"-1", "1e12", "1000001", "9223372036854775807", "2.5"}, train},
      {"roost-train", "batch", {"0", "-1", "1000000", "1e12", "1.5"}, train},
      {"roost-train", "lr", {"-0.1", "2", "1e12"}, train},
      {"roost-train", "seed", {"-1", "1.5", "1e3"}, train},
      {"roost-train", "val", {"-0.1", "0.95", "1e12"}, train},
      {"roost-train", "crop", {"-1", "1e12", "1073741825"}, train},
      {"roost-train", "gain", {"-0.1", "0.95", "1e12"}, train},
      {"roost-train", "focal", {"-0.5", "10.5", "1e12"}, train},
      {"roost-train", "clutter", {"-0.1", "1.5", "1e12"}, train},
      {"roost-train", "anchor", {"-1", "1000001", "1e12"}, train},
      {"roost-train", "stop-slack", {"-0.1", "100.5", "1e12"}, train},
      {"roost-train", "no-min-snr", {"-101", "100.5", "1e12"}, train},
      {"roost-train", "threads", {"-1", "1025", "1e12", "2.0"}, train},
      {"roost-train", "yes-precision", {"-0.1", "1.5", "1e12", "LT=1.5", "LT=0.9,LT=0.9", "=0.9", "LT=0.9,"}, train},
      {"roost-train", "no-recall", {"-0.1", "1.5", "1e12"}, train},
      {"roost-train", "thresholds", {"maybe", "Keep"}, train},
      {"roost-train", "folds", {"-1", "101", "1.5", "1e3"}, train},
      {"roost-train", "keep-header", {"yes", "On"}, train},
      {"roost-eval", "seed", {"-1", "1.5", "1e3", "9007199254740993.0"}, eval},
      {"roost-eval", "n", {"-1", "1e12", "1e30", "1000000000000", "2.5"}, eval},
      {"roost-eval", "clear", {"1e12", "-1e12"}, eval},
      {"roost-eval", "threads", {"-1", "1025", "1e12"}, eval},
      {"roost-synth", "n", {"-1", "1e12", "10000001", "2.5"}, synth},
      {"roost-synth", "seed", {"-1", "1.5"}, synth},
      {"roost-synth", "clear", {"1e12", "-1e12"}, synth},
      {"roost-synth", "confusable", {"-0.1", "1.5", "1e12"}, synth},
      {"roost-synth", "snr", {"9,3", "nan,1", "-30,10", "1,inf", "1", "1,2,3"}, synth},
  };
  TempDir dir;
  for (const NumericOption& o : options) {
    std::vector<std::string> values = o.bad;
    if (o.option != "thresholds" && o.option != "snr") {
      values.insert(values.end(), kNeverNumbers.begin(), kNeverNumbers.end());
      if (o.option != "seed") values.push_back(kPastInt64);
    }
    for (const std::string& value : values) {
      SCOPED_TRACE(o.tool + " -" + o.option + " [" + value + "]");
      std::vector<std::string> args = o.rest;
      args.insert(args.end(), {"-" + o.option, value});
      const RunResult result = runTool(o.tool, args, {.cwd = dir.path()});
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out, "");
      const std::string start = "invalid value \"";
      const std::string flag = "\" for flag -" + o.option + ": want ";
      EXPECT_TRUE(result.err.starts_with(start) &&
                  result.err.find(flag) != std::string::npos)
          << result.err;
      // One line of its own, then the usage.
      const size_t end = result.err.find('\n');
      ASSERT_NE(end, std::string::npos) << result.err;
      EXPECT_TRUE(result.err.substr(end + 1).starts_with("usage: " + o.tool + " "))
          << result.err;
    }
  }
  // Nothing was started: no output, no set, no weights.
  EXPECT_FALSE(Exists(dir.Path("out")));
  EXPECT_FALSE(Exists(dir.Path("o.weights")));
}

// Values at the ends of their ranges are taken: the refusals above are the
// bounds, not a reading that fails everywhere.
TEST(ToolsTest, BoundsAreTaken) {
  TempDir dir;
  const RunResult synth = runTool(
      "roost-synth", {"-n", "20", "-seed", "18446744073709551615", "-o", "set", "-confusable",
                      "1", "-clear", "-100", "-snr", "-20,60"},
      {.cwd = dir.path()});
  ASSERT_EQ(synth.status, 0) << synth.err;
  dir.WriteFile("w", TinyWeights({0, 0, 0}));
  const RunResult eval = runTool(
      "roost-eval", {"-weights", "w", "-seed", "18446744073709551615", "-n", "2", "-threads",
                     "1024", "-clear", "100"},
      {.cwd = dir.path()});
  EXPECT_EQ(eval.status, 0) << eval.err;
  EXPECT_NE(eval.out.find("2 images"), std::string::npos) << eval.out;
  const RunResult train = runTool(
      "roost-train", {"-labels", "set/labels.csv", "-o", "o.weights", "-epochs", "0", "-batch",
                      "1024", "-val", "0", "-threads", "1024", "-seed", "18446744073709551615",
                      "-world", "0"},
      {.cwd = dir.path()});
  EXPECT_EQ(train.status, 4) << train.err;  // -epochs 0: nothing learned, nothing written
}

// Arguments and messages keep names in any script: on Windows the tools read
// the UTF-16 command line, not the narrow one in the ANSI code page.
TEST(ToolsTest, NonAsciiPathsReachEveryTool) {
  TempDir dir;
  const std::string folder = "d\xC3\xA9j\xC3\xA0 \xE6\x97\xA5\xE6\x9C\xAC";  // "déjà 日本"
  dir.MakeDir(folder);
  const std::string missing = folder + "/\xCE\xB1.csv";  // "α.csv"
  const std::string not_found = Sys("no such file or directory", "file not found");
  const struct {
    std::string tool;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"roost", {"-weights", missing, folder}, "roost: open " + missing + ": " + not_found + "\n"},
      {"roost-review", {missing}, "roost-review: open " + missing + ": " + not_found + "\n"},
      {"roost-sort", {"-o", folder + "/sorted", missing},
       "roost-sort: open " + missing + ": " + not_found + "\n"},
      {"roost-eval", {"-weights", missing, "-seed", "1", "-n", "1"},
       "roost-eval: open " + missing + ": " + not_found + "\n"},
      {"roost-train", {"-labels", "l.csv", "-o", "o.weights", "-template", missing},
       "roost-train: open " + missing + ": " + not_found + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const RunResult result = runTool(c.tool, c.args, {.cwd = dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
  const RunResult synth = runTool("roost-synth", {"-n", "1", "-o", folder + "/set"},
                                  {.cwd = dir.path()});
  EXPECT_EQ(synth.status, 0) << synth.err;
  EXPECT_TRUE(synth.err.ends_with("wrote " + Native(folder + "/set/labels.csv") + "\n"))
      << synth.err;
  EXPECT_TRUE(Exists(dir.Path(folder + "/set/labels.csv")));
}

// One worker per processor of the affinity mask, as under taskset -c 0,1,
// unless -threads says otherwise.
TEST(ToolsTest, TrainerThreadsFollowTheAffinityMask) {
  SKIP_UNDER_WINE("the mask is set on the Linux side");
  TempDir dir;
  ASSERT_EQ(runTool("roost-synth", {"-n", "4", "-o", "set"}, {.cwd = dir.path()}).status, 0);
  // Four rows leave none to judge a new model on: the gate is off.
  const std::vector<std::string> train = {"-labels", "set/labels.csv", "-o", "o.weights",
                                          "-epochs", "0", "-val", "0", "-gate", "off",
                                          "-world", "0"};
  std::vector<std::string> three = train;
  three.insert(three.end(), {"-threads", "3"});
  RunResult by_mask, by_option;
  if (!testing_support::WithProcessors(2, [&] {
        by_mask = runTool("roost-train", train, {.cwd = dir.path()});
        by_option = runTool("roost-train", three, {.cwd = dir.path()});
      })) {
    GTEST_SKIP() << "fewer than two processors";
  }
  EXPECT_EQ(by_mask.status, 4) << by_mask.err;  // -epochs 0: nothing learned
  EXPECT_NE(by_mask.err.find(" parameters, 2 threads\n"), std::string::npos) << by_mask.err;
  EXPECT_NE(by_option.err.find(" parameters, 3 threads\n"), std::string::npos) << by_option.err;
}

// With no thread to be had (a task limit of 1, run as nobody, whom the limit
// binds), every threaded tool says so and fails; none aborts.
TEST(ToolsTest, NoThreadIsAFailureNotACrash) {
#ifdef __SANITIZE_THREAD__
  GTEST_SKIP() << "the thread sanitizer needs a thread of its own";
#endif
  if (!testing_support::CanRunAsNobody()) GTEST_SKIP() << "needs root and setpriv";
  SKIP_UNDER_WINE("the limit is set on the Linux side");
  if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(runTool("roost-synth", {"-n", "2", "-o", "set"}, {.cwd = dir.path()}).status, 0);
  for (const std::string sub : {"set", "set/survey-001"}) chmod(dir.Path(sub).c_str(), 0755);
  dir.WriteFile("w", TinyWeights({0, 0, 0}));
  // Copies that nobody may run wherever the build lives.
  const struct {
    std::string tool;
    const char* binary;
    std::vector<std::string> args;
  } cases[] = {
      {"roost", ROOST_BINARY, {"-weights", "w", "-o", "r.csv", "set"}},
      {"roost-eval", ROOST_EVAL_BINARY, {"-weights", "w", "-seed", "1", "-n", "2"}},
      {"roost-train", ROOST_TRAIN_BINARY,
       {"-labels", "set/labels.csv", "-o", "o.weights", "-epochs", "1", "-val", "0", "-world",
        "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string copy = dir.Path(c.tool);
    std::filesystem::copy_file(c.binary, copy);
    chmod(copy.c_str(), 0755);
    // The leak checker of an address-sanitized build needs a thread at exit.
    std::vector<std::string> argv = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                                     "/usr/bin/prlimit", "--nproc=1", copy};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult result =
        testing_support::Run(argv, {.cwd = dir.path(), .as_nobody = true});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(c.tool + ": start workers: resource temporarily unavailable\n"))
        << result.err;
  }
  EXPECT_FALSE(Exists(dir.Path("r.csv")));
  EXPECT_FALSE(Exists(dir.Path("o.weights")));
}

}  // namespace
}  // namespace e2e
