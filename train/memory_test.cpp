#include "train/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nn/meta_json.h"

namespace train {
namespace {

Shape defaultShape() {
  auto meta = nn::ParseMeta(
      R"({"version":"d","scale":32,"bins":63,"convs":[{"In":1,"Out":16,"PoolT":2,"PoolF":2},)"
      R"({"In":16,"Out":32,"PoolT":2,"PoolF":2},{"In":32,"Out":32,"PoolT":1,"PoolF":2},)"
      R"({"In":32,"Out":64,"PoolT":1,"PoolF":1}],"hidden":64,"outputs":["LT","ST","Bat"]})");
  EXPECT_TRUE(meta.has_value());
  auto shape = ShapeOf(*meta);
  EXPECT_TRUE(shape.has_value());
  return *shape;
}

// Each part of a run's memory grows with what holds it, and a plan over
// what the process may have is refused in one line naming every part.
TEST(EstimateMemory, EachPartCountsWhatHoldsIt) {
  const Shape shape = defaultShape();
  const std::vector<int64_t> steps = {100, 300, 0};  // the last one no EX7 image
  MemoryUse use;
  use.workers = 2;
  const MemoryPlan base = EstimateMemory(shape, steps, use);
  EXPECT_EQ(base.images, 400 * 63);
  EXPECT_EQ(base.synthetic, 0);

  MemoryUse more_synthetic = use;
  more_synthetic.synthetic_images = 1000;
  EXPECT_EQ(EstimateMemory(shape, steps, more_synthetic).synthetic, 1000 * 510 * 63);

  MemoryUse bigger_batch = use;
  bigger_batch.batch = 64;
  EXPECT_EQ(EstimateMemory(shape, steps, bigger_batch).training - base.training,
            32 * static_cast<int64_t>(shape.size) * 4);

  // Each worker traces its longest window: a crop bounds it.
  const std::vector<int64_t> long_image = {2'000'000};
  MemoryUse cropped = use;
  cropped.crop = 256;
  EXPECT_GT(EstimateMemory(shape, long_image, use).training,
            100 * EstimateMemory(shape, long_image, cropped).training);

  EXPECT_EQ(MemoryRefusal(base, base.Total()), "");
  const std::string refusal = MemoryRefusal(base, base.Total() - 1);
  EXPECT_EQ(refusal.rfind("training needs about ", 0), 0u) << refusal;
  for (const char* part : {"labelled images ", "synthetic images ", "gradients and traces "}) {
    EXPECT_NE(refusal.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace train
