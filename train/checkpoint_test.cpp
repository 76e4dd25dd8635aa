#include "train/checkpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

// The bytes with their last 8 replaced by the FNV-1a checksum of the rest,
// as a checkpoint's own: damage that the checksum would not catch.
std::string sealed(std::string bytes) {
  bytes.resize(bytes.size() - 8);
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  bytes.append(reinterpret_cast<const char*>(&h), 8);
  return bytes;
}

TEST(Checkpoint, RefusesWhatIsNotOneWhole) {
  const std::string good = EncodeCheckpoint(sample());
  std::string flipped = good;
  flipped[40] ^= 1;  // one bit of the epoch
  const std::pair<std::string, const char*> cases[] = {
      {"", "not a checkpoint"},
      {"roost weights", "not a checkpoint"},
      {"roost-train checkpoint 1\n" + good.substr(25), "a checkpoint of an earlier format"},
      {good.substr(0, 30), "damaged checkpoint"},
      {good.substr(0, good.size() - 1), "damaged checkpoint"},
      {good + "x", "damaged checkpoint"},
      {flipped, "damaged checkpoint"},
      {sealed(flipped), ""},  // the checksum is all that caught it
      // An array length far past the file's end must not be allocated.
      {sealed(good.substr(0, 25 + 32) + std::string(8, '\xff') + std::string(8, '\0')),
       "damaged checkpoint"},
  };
  for (const auto& [bytes, message] : cases) {
    auto c = DecodeCheckpoint(bytes);
    if (std::string(message).empty()) {
      EXPECT_TRUE(c) << c.error().message;
      continue;
    }
    ASSERT_FALSE(c) << bytes.size() << " bytes";
    EXPECT_EQ(c.error().message, message);
  }
}

// A checkpoint that decodes is still checked before a run goes on from it.
TEST(Checkpoint, ResumedOnlyWhenItsFieldsHold) {
  struct Case {
    const char* what;
    void (*change)(Checkpoint*);
    const char* message;  // "" when it holds
  };
  const Case cases[] = {
      {"as written", [](Checkpoint*) {}, ""},
      {"the last epoch", [](Checkpoint* c) { c->epoch = 4; }, ""},
      {"epoch -5", [](Checkpoint* c) { c->epoch = -5; }, "epoch -5 is outside 1 to 4"},
      {"epoch 0", [](Checkpoint* c) { c->epoch = 0; }, "epoch 0 is outside 1 to 4"},
      {"past the run", [](Checkpoint* c) { c->epoch = 5; }, "epoch 5 is outside 1 to 4"},
      {"steps", [](Checkpoint* c) { c->step = -1; }, "a step count below 0"},
      {"an image past the end", [](Checkpoint* c) { c->order = {2, 0, 3}; },
       "its image order is not one of 0 to 3 - 1"},
      {"an image twice", [](Checkpoint* c) { c->order = {2, 0, 0}; },
       "its image order is not one of 0 to 3 - 1"},
      {"a NaN weight", [](Checkpoint* c) { c->params[1] = std::nanf(""); },
       "weights or moments that are not finite"},
      {"an infinite moment", [](Checkpoint* c) { c->adam.v[0] = HUGE_VAL; },
       "weights or moments that are not finite"},
  };
  for (const Case& c : cases) {
    Checkpoint checkpoint = sample();
    c.change(&checkpoint);
    const base::Status ok = CheckCheckpoint(checkpoint, 4);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(ok) << c.what << ": " << ok.error().message;
    } else {
      ASSERT_FALSE(ok) << c.what;
      EXPECT_EQ(ok.error().message, c.message) << c.what;
    }
  }
}

}  // namespace
}  // namespace train
