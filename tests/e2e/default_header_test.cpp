// The default model's header is written down three times: in the compiled-in
// cmd/roost/default.weights, in the trainer's DefaultMeta (the shape a
// training run starts from), and in tools/make_zero_weights.py, whose bytes
// tools/train-default.sh puts before newly trained arrays. All three must
// say the same, or a retrained default model would quietly change shape,
// version or thresholds.
#include <cstring>
#include <span>
#include <string>

#include "base/fs.h"
#include "cmd/roost-train/template_meta.h"
#include "gtest/gtest.h"
#include "nn/model.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

const std::string kSource = ROOST_SOURCE_DIR;

// Magic, header length and header: the bytes before the arrays.
size_t headerEnd(const std::string& weights) {
  if (weights.size() < 10) return 0;
  uint32_t length = 0;
  std::memcpy(&length, weights.data() + 6, 4);  // little-endian, as the tests' hosts are
  return 10 + length;
}

nn::Meta metaOf(const std::string& weights) {
  auto model = nn::Load(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(weights.data()), weights.size()));
  EXPECT_TRUE(model.has_value()) << model.error().message;
  return model ? model->meta() : nn::Meta{};
}

void expectSameMeta(const nn::Meta& got, const nn::Meta& want) {
  EXPECT_EQ(got.Version, want.Version);
  EXPECT_EQ(got.Scale, want.Scale);
  EXPECT_EQ(got.Bins, want.Bins);
  ASSERT_EQ(got.Convs.size(), want.Convs.size());
  for (size_t i = 0; i < want.Convs.size(); ++i) {
    SCOPED_TRACE("conv " + std::to_string(i));
    EXPECT_EQ(got.Convs[i].In, want.Convs[i].In);
    EXPECT_EQ(got.Convs[i].Out, want.Convs[i].Out);
    EXPECT_EQ(got.Convs[i].PoolT, want.Convs[i].PoolT);
    EXPECT_EQ(got.Convs[i].PoolF, want.Convs[i].PoolF);
  }
  EXPECT_EQ(got.Hidden, want.Hidden);
  EXPECT_EQ(got.Outputs, want.Outputs);
  EXPECT_EQ(got.Thresholds, want.Thresholds);  // bit for bit: the floats compare exactly
}

TEST(DefaultHeaderTest, TrainersCopyDecodesAlike) {
  auto weights = base::ReadFile(kSource + "/cmd/roost/default.weights");
  ASSERT_TRUE(weights.has_value()) << weights.error().message;
  expectSameMeta(train::DefaultMeta(), metaOf(*weights));
}

TEST(DefaultHeaderTest, ZeroWeightsScriptWritesTheSameBytes) {
  if (std::string(ROOST_PYTHON3).empty()) GTEST_SKIP() << "no python3 to run tools/make_zero_weights.py";
  auto weights = base::ReadFile(kSource + "/cmd/roost/default.weights");
  ASSERT_TRUE(weights.has_value()) << weights.error().message;
  testing_support::TempDir dir;
  const std::string zero_path = dir.Path("zero.weights");
  auto run = testing_support::Run({ROOST_PYTHON3, kSource + "/tools/make_zero_weights.py", zero_path});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string zero = testing_support::ReadWholeFile(zero_path);

  // The same header bytes, and arrays of the same length.
  const size_t end = headerEnd(*weights);
  ASSERT_GT(end, 10u);
  EXPECT_EQ(zero.substr(0, headerEnd(zero)), weights->substr(0, end));
  EXPECT_EQ(zero.size(), weights->size());
  EXPECT_EQ(zero.find_first_not_of('\0', headerEnd(zero)), std::string::npos);
  expectSameMeta(metaOf(zero), train::DefaultMeta());
}

}  // namespace
}  // namespace e2e
