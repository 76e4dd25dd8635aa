#include "nn/load_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/system_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weights_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace nn {
namespace {

using testing_support::TempDir;

std::string messageOf(const base::Result<Model>& m) { return m ? "ok" : m.error().message; }

Weights tinyModel() {
  Weights m;
  m.meta.Version = "tiny";
  m.meta.Scale = 32;
  m.meta.Bins = 2;
  m.meta.Outputs = {"LT"};
  m.meta.Thresholds["LT"] = {0.25f, 0.75f};
  m.feat = 2;
  m.hb = {0.5f};
  return m;
}

TEST(LoadFileTest, LoadsAWeightsFile) {
  TempDir dir;
  auto m = LoadFile(dir.WriteFile("w", testing_support::WeightsFileFor(tinyModel())));
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->meta().Version, "tiny");
  EXPECT_EQ(m->weights().hb, std::vector<float>{0.5f});
}

// Every refusal is one line: the file system's for what cannot be read, the
// loader's for what is not a weights file or is too large to be one.
TEST(LoadFileTest, Refusals) {
  TempDir dir;
  const std::string missing = dir.Path("missing");
  const std::string folder = dir.MakeDir("folder");
  const std::string junk = dir.WriteFile("junk", "hello");
  EXPECT_EQ(messageOf(LoadFile(missing)),
            "open " + missing + ": " + testing_support::FileNotFound());
  EXPECT_EQ(messageOf(LoadFile(folder)), "read " + folder + ": is a directory");
  EXPECT_EQ(messageOf(LoadFile(junk)), "weights: bad magic \"hello\\x00\"");

  // Sparse: the size alone refuses it, nothing is read.
  const std::string huge = dir.WriteFile("huge", "BATW1\n");
  std::filesystem::resize_file(huge, kMaxWeightsFileBytes + 1);
  EXPECT_EQ(messageOf(LoadFile(huge)), "weights: " + huge + " is larger than 256 MiB");
}

#ifndef _WIN32
// What never ends or never comes is refused at once instead of being read
// until the memory runs out or waited on for ever.
TEST(LoadFileTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(messageOf(LoadFile(fifo)), "read " + fifo + ": not a regular file");
  EXPECT_EQ(messageOf(LoadFile("/dev/zero")), "read /dev/zero: not a regular file");
}
#endif

}  // namespace
}  // namespace nn
