/*
 * Runs classify on files in a temporary folder, without a memory budget, and checks which fields
 * of the row are filled for each outcome: classified, not a bitmap, absent, and refused by the
 * model. The models have no layers, so the expected probabilities don't depend on the pixels.
 */
#include "cmd/roost/batch.h"

#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bmp_file.h"
#include "tests/support/system_error.h"
#include "tests/support/temp_dir.h"

namespace roost {
namespace {

// The zeros in hb, one for each output, come out as probabilities of 0.5. The compiled result is
// dereferenced unchecked, so these weights must stay valid.
nn::Model noLayerModel(int64_t bins) {
  nn::Weights model;
  model.meta.Version = "tiny";
  model.meta.Scale = 32;
  model.meta.Bins = bins;
  model.meta.Outputs = {"LT", "ST", "Bat"};
  model.feat = bins;
  model.hb = {0, 0, 0};
  return *nn::Compile(std::move(model));
}

TEST(ClassifyTest, Outcomes) {
  testing_support::TempDir dir;
  const auto pixel = [](int64_t step, int bin) { return static_cast<uint8_t>(step + bin); };
  const std::string good = dir.WriteFile("good.bmp", testing_support::MakeEx7(5, "h64", pixel));
  const std::string junk = dir.WriteFile("junk.bmp", "hello");

  const row ok = classify(noLayerModel(63), good);
  EXPECT_FALSE(ok.err) << ok.err->message;
  EXPECT_EQ(ok.layout, "h64");
  EXPECT_EQ(ok.p, (std::vector<float>{0.5f, 0.5f, 0.5f}));

  const row bad = classify(noLayerModel(63), junk);
  ASSERT_TRUE(bad.err);
  EXPECT_EQ(bad.err->message, "not an EX7 bat bmp: no BM header (5 bytes)");
  EXPECT_EQ(bad.layout, "");
  EXPECT_TRUE(bad.p.empty());

  const row missing = classify(noLayerModel(63), dir.Path("none.bmp"));
  ASSERT_TRUE(missing.err);
  EXPECT_EQ(missing.err->message, "open " + dir.Path("none.bmp") + ": " + testing_support::FileNotFound());

  // A model for another number of bins refuses the image but the layout stays.
  const row refused = classify(noLayerModel(62), good);
  ASSERT_TRUE(refused.err);
  // The image holds 5 × 63 = 315 pixels, where 62 bins would need 310.
  EXPECT_EQ(refused.err->message, "forward: 315 pixels for 5 steps × 62 bins (min 1 steps)");
  EXPECT_EQ(refused.layout, "h64");
}

}  // namespace
}  // namespace roost
