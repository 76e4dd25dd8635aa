// A tool stopped half way (Ctrl-C, a kill from a scheduler) leaves no
// temporary file, and one that an earlier stopped run left is cleared by the
// next run that writes beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/robustness/robustness.h"
#include "tests/support/temp_dir.h"

namespace robustness {
namespace {

// Runs argv, sends it signal_number once wait returns, and gives its status.
int stopWhen(const std::vector<std::string>& argv, int signal_number,
             const std::function<void()>& wait) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  wait();
  kill(child, signal_number);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int stopAfter(const std::vector<std::string>& argv, int signal_number,
              std::chrono::milliseconds delay) {
  return stopWhen(argv, signal_number, [delay] { std::this_thread::sleep_for(delay); });
}

std::vector<std::string> temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().ends_with(".tmp")) found.push_back(entry.path().string());
  }
  return found;
}

TEST(Interrupted, StoppedReviewLeavesNoTemporaryFile) {
  testing_support::TempDir dir;
  const std::string survey = dir.Path("survey");
  ASSERT_EQ(RunMeasured({ToolBinary("roost-synth"), "-n", "6000", "-o", survey}).status, 0);
  ASSERT_EQ(Roost({survey}).status, 0);
  const std::string table = survey + "/roost_v2_results.csv";
  for (int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const int status = stopAfter({ToolBinary("roost-review"), table}, signal_number,
                                 std::chrono::milliseconds(400));
    if (status == 0) GTEST_SKIP() << "roost-review finished before the signal";
    EXPECT_EQ(status, 128 + signal_number);
    EXPECT_EQ(temporaries(survey), std::vector<std::string>{});
  }
}

// roost writes its table to a temporary file while it classifies; stopped
// then, it removes the file and leaves an earlier table as it was.
TEST(Interrupted, StoppedRoostLeavesNoTemporaryFileAndTheOldTable) {
  testing_support::TempDir dir;
  const std::string survey = dir.Path("survey");
  ASSERT_EQ(RunMeasured({ToolBinary("roost-synth"), "-n", "6000", "-o", survey}).status, 0);
  const std::string table = survey + "/roost_v2_results.csv";
  // Until the temporary file is there (the table's, the only one made in
  // the survey's own folder), or at most 20 s.
  auto temporaryMade = [&] {
    for (int i = 0; i < 20000; ++i) {
      for (const auto& entry : std::filesystem::directory_iterator(survey)) {
        if (entry.path().filename().string().ends_with(".tmp")) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  for (bool earlier : {false, true}) {
    if (earlier) {
      ASSERT_EQ(Roost({survey}).status, 0);
    }
    const std::string before = earlier ? testing_support::ReadWholeFile(table) : "";
    for (int signal_number : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(std::to_string(earlier) + " " + std::to_string(signal_number));
      const int status = stopWhen({ToolBinary("roost"), survey}, signal_number, temporaryMade);
      if (status == 0) GTEST_SKIP() << "roost finished before the signal";
      EXPECT_EQ(status, 128 + signal_number);
      EXPECT_EQ(temporaries(survey), std::vector<std::string>{});
      EXPECT_EQ(std::filesystem::exists(table), earlier);
      if (earlier) {
        EXPECT_EQ(testing_support::ReadWholeFile(table), before);
      }
    }
  }
}

// A temporary file of roost's form whose process is gone, as a run killed
// with SIGKILL leaves it; one of a live process is left alone.
TEST(Interrupted, NextRunClearsWhatAStoppedRunLeft) {
  testing_support::TempDir dir;
  dir.WriteFile("t/a.bmp", testing_support::MakeEx7(8, "w64", [](int64_t, int) { return 0; }));
  const std::string stale = dir.WriteFile("t/.roost_v2_results.csv.2147480000-0-1234.tmp", "half");
  const std::string live = dir.WriteFile(
      "t/.roost_v2_results.csv." + std::to_string(getpid()) + "-0-1234.tmp", "being written");
  ASSERT_EQ(Roost({dir.Path("t")}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live));
}

// A review stopped half way removes the images it wrote (no page shows
// them) and leaves the old page with its own.
TEST(Interrupted, StoppedReviewLeavesTheOldPageAndNoImageOfItsOwn) {
  testing_support::TempDir dir;
  const std::string survey = dir.Path("survey");
  ASSERT_EQ(RunMeasured({ToolBinary("roost-synth"), "-n", "4000", "-o", survey}).status, 0);
  ASSERT_EQ(Roost({survey}).status, 0);
  const std::string table = survey + "/roost_v2_results.csv";
  ASSERT_EQ(RunMeasured({ToolBinary("roost-review"), table}).status, 0);
  const std::string images = survey + "/roost_v2_results_review";
  auto names = [&images] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> before = names();
  ASSERT_EQ(before.size(), 4001u);  // and the secret
  const std::string page = testing_support::ReadWholeFile(survey + "/roost_review.html");
  const int status = stopAfter({ToolBinary("roost-review"), table}, SIGINT, std::chrono::milliseconds(500));
  if (status == 0) GTEST_SKIP() << "roost-review finished before the signal";
  EXPECT_EQ(status, 130);
  EXPECT_EQ(names(), before);
  EXPECT_EQ(testing_support::ReadWholeFile(survey + "/roost_review.html"), page);
}

}  // namespace
}  // namespace robustness
