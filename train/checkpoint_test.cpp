#include "train/checkpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace train {
namespace {

Checkpoint sample() {
  Checkpoint c;
  c.run = 0x0123456789abcdefull;
  c.epoch = 3;
  c.step = 1234;
  c.rng = 0xfedcba9876543210ull;
  c.params = {1.5f, -0.0f, 3e-41f};  // a subnormal and a signed zero survive
  c.adam = {1234, {0.25, -1e-300}, {4.0, 0.0}};
  c.order = {2, 0, 1};
  return c;
}

TEST(Checkpoint, RoundTripsEveryField) {
  const Checkpoint c = sample();
  auto back = DecodeCheckpoint(EncodeCheckpoint(c));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->run, c.run);
  EXPECT_EQ(back->epoch, c.epoch);
  EXPECT_EQ(back->step, c.step);
  EXPECT_EQ(back->rng, c.rng);
  EXPECT_EQ(EncodeCheckpoint(*back), EncodeCheckpoint(c));  // bits, signed zero included
  EXPECT_EQ(back->adam.steps, c.adam.steps);
  EXPECT_EQ(back->adam.m, c.adam.m);
  EXPECT_EQ(back->order, c.order);
}

TEST(Checkpoint, RefusesWhatIsNotOneWhole) {
  const std::string good = EncodeCheckpoint(sample());
  const std::pair<std::string, const char*> cases[] = {
      {"", "not a checkpoint"},
      {"roost weights", "not a checkpoint"},
      {good.substr(0, 30), "damaged checkpoint"},
      {good.substr(0, good.size() - 1), "damaged checkpoint"},
      {good + "x", "damaged checkpoint"},
      // An array length far past the file's end must not be allocated.
      {good.substr(0, 25 + 32) + std::string(8, '\xff'), "damaged checkpoint"},
  };
  for (const auto& [bytes, message] : cases) {
    auto c = DecodeCheckpoint(bytes);
    ASSERT_FALSE(c) << bytes.size() << " bytes";
    EXPECT_EQ(c.error().message, message);
  }
}

}  // namespace
}  // namespace train
