// One image two million time steps long (128 MB on disk). It must be
// classified, or refused with a clear message, never crash; its line must
// match what the same call gives in a short image. The run's peak memory is
// printed, not asserted: it depends on how the forward pass holds its arrays.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nn/model.h"
#include "tests/robustness/robustness.h"
#include "tests/support/random_model.h"
#include "tests/support/weights_file.h"

namespace robustness {
namespace {

using testing_support::TempDir;

constexpr int64_t kCallSteps = 8;

// Background grey of a bin: the same in every step, so that background
// removal leaves zeros everywhere but the call.
uint8_t background(int bin) { return static_cast<uint8_t>((bin * 7) % 200); }

// A w64 image of `steps` time steps, the call starting at step `call`,
// written a block of rows at a time so the test never holds it whole.
void writeLongImage(const std::string& path, int64_t steps, int64_t call) {
  const int32_t height = static_cast<int32_t>(steps + 1);
  std::string head = testing_support::MakeEx7(1, "w64", [](int64_t, int) { return 0; });
  head.resize(1078);
  for (int k = 0; k < 4; ++k) head[22 + k] = static_cast<char>((height >> (8 * k)) & 0xFF);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  std::string block;
  for (int64_t row = 0; row < height; ++row) {
    const int64_t step = row - 1;  // the bottom row is no time step
    const bool in_call = step >= call && step < call + kCallSteps;
    for (int c = 0; c < 64; ++c) {
      int v = background(c);
      if (in_call && c < 63) v = std::min(255, v + 30 + static_cast<int>((step - call) * 5 + c));
      block.push_back(static_cast<char>(v));
    }
    if (block.size() >= (1 << 20) || row + 1 == height) {
      ASSERT_EQ(write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      block.clear();
    }
  }
  close(fd);
}

// One small convolution layer and a dense layer, so that a long image costs
// seconds, not minutes, while still going through every stage.
std::string smallWeights() {
  testing_support::ModelShape shape;
  shape.convs = {{1, 2, 2, 2}};
  shape.hidden = 3;
  nn::Weights model = testing_support::RandomWeights(shape, 7);
  model.meta.Version = "long-1";
  model.meta.Outputs = {"LT", "ST", "Bat"};
  model.meta.Thresholds = {{"LT", {0.3f, 0.7f}}, {"ST", {0.3f, 0.7f}}, {"Bat", {0.3f, 0.7f}}};
  return testing_support::WeightsFileFor(model);
}

std::vector<std::string> onlyLine(const std::string& results) {
  const auto lines = Lines(testing_support::ReadWholeFile(results));
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? std::vector<std::string>(12) : lines[0];
}

TEST(LongImageTest, TwoMillionStepsMatchAShortImage) {
  TempDir dir;
  const std::string weights = dir.WriteFile("small.weights", smallWeights());
  dir.MakeDir("short");
  dir.MakeDir("long");
  // The call starts on an even step in both, so that pooling pairs the same steps.
  writeLongImage(dir.Path("short/a.bmp"), 64, 32);
  constexpr int64_t kSteps = 2'000'000;
  writeLongImage(dir.Path("long/a.bmp"), kSteps, kSteps - 1000);

  const Measured brief =
      Roost({"-weights", weights, "-o", dir.Path("short.csv"), dir.Path("short")});
  ASSERT_EQ(brief.status, 0) << brief.err;
  const auto want = onlyLine(dir.Path("short.csv"));

  const Measured run = Roost({"-weights", weights, "-o", dir.Path("long.csv"), dir.Path("long")});
  std::printf("[ figures  ] 64 x %lld image (128 MB): peak RSS %s, %.1f s\n",
              static_cast<long long>(kSteps + 1), Mib(run.peak_kib).c_str(), run.seconds);
  ASSERT_LT(run.status, 128) << "killed by signal " << run.status - 128;
  const auto got = onlyLine(dir.Path("long.csv"));
  if (run.status != 0) {  // refused: the reason must be in its line, on one line
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(got[8], "") << run.err;
    return;
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[7], "w64");
}

// The same image through the compiled-in model: about 150 000 multiply-adds
// per time step, so it takes tens of seconds; run it by hand for the figure
// (--gtest_also_run_disabled_tests).
TEST(LongImageTest, DISABLED_DefaultModelFigure) {
  TempDir dir;
  dir.MakeDir("long");
  constexpr int64_t kSteps = 2'000'000;
  writeLongImage(dir.Path("long/a.bmp"), kSteps, kSteps - 1000);
  const Measured run = Roost({"-o", dir.Path("long.csv"), dir.Path("long")});
  std::printf("[ figures  ] 64 x %lld image, default model: peak RSS %s, %.1f s\n",
              static_cast<long long>(kSteps + 1), Mib(run.peak_kib).c_str(), run.seconds);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(onlyLine(dir.Path("long.csv"))[8], "");
}

}  // namespace
}  // namespace robustness
