#include "base/interrupt.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fs.h"
#include "base/replace_file.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace base {
namespace {

// A child that holds an output half written when the signal comes: the
// temporary file goes, the target keeps its old bytes, and the status says
// which signal it was.
TEST(HandleInterrupts, SignalRemovesTemporaryFilesAndSetsTheStatus) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    testing_support::TempDir dir;
    const std::string target = dir.WriteFile("out.csv", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HandleInterrupts();
      auto out = ReplacementFile::Create(target);
      if (!out || !out->file().Write("half")) _exit(1);
      kill(getpid(), signal_number);  // to the process, as Ctrl-C is
      pause();
      _exit(2);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    auto entries = ReadDir(dir.Path(""));
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 1u) << entries->back().name;
    EXPECT_EQ(*ReadFile(target), "old");
  }
}

// Only names of ReplacementFile's form whose process has ended go.
TEST(RemoveStaleTemporaries, RemovesWhatEndedRunsLeft) {
  testing_support::TempDir dir;
  const std::string mine = "." + std::string("t.csv.") + std::to_string(getpid()) + "-0-1.tmp";
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {".t.csv.2147480000-0-12.tmp", false},  // no such process
      {".000953.png.2147480001-4-999999.tmp", false},
      {mine, true},                         // a live process: still being written
      {"t.csv.2147480000-0-12.tmp", true},  // not hidden: not ours
      {".t.csv.2147480000-0-12.tmp.bak", true},
      {".t.csv.x-0-12.tmp", true},
      {".t.csv.2147480000-12.tmp", true},
      {"t.csv", true},
  };
  for (const auto& c : cases) dir.WriteFile("sub/" + c.name, "x");
  RemoveStaleTemporaries(dir.Path("sub/any.csv"));
  for (const auto& c : cases) EXPECT_EQ(Stat(dir.Path("sub/" + c.name)).has_value(), c.stays) << c.name;
}

}  // namespace
}  // namespace base
#endif
