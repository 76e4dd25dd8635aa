// The packed passes against the plain float passes of network.h: the same
// logits and the same gradient, bit for bit, on shapes that exercise the
// padding of channels and bins, pooling with and without remainders, and
// no convolutions at all; with the AVX2 kernels and without.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "nn/kernels.h"
#include "train/network.h"
#include "train/packed_network.h"
#include "train/rng.h"

namespace train {
namespace {

nn::Meta meta(int64_t bins, std::vector<nn::ConvMeta> convs, int64_t hidden) {
  nn::Meta m;
  m.Version = "test";
  m.Scale = 32;
  m.Bins = bins;
  m.Convs = std::move(convs);
  m.Hidden = hidden;
  m.Outputs = {"LT", "ST", "Bat"};
  return m;
}

// Bits, so that +0 and -0 differ and a not-a-number equals itself.
std::vector<uint32_t> bitsOf(std::span<const float> v) {
  std::vector<uint32_t> b(v.size());
  std::memcpy(b.data(), v.data(), v.size() * sizeof(float));
  return b;
}

struct Case {
  const char* name;
  nn::Meta meta;
  std::vector<int64_t> steps;
};

TEST(PackedNetwork, SameBitsAsPlainPasses) {
  const Case cases[] = {
      {"default shape", meta(63, {{1, 16, 2, 2}, {16, 32, 2, 2}, {32, 32, 1, 2}, {32, 64, 1, 1}}, 64),
       {4, 37, 207}},
      {"odd widths, pooling 3x1 and 1x3 with remainders",
       meta(20, {{1, 5, 3, 1}, {5, 17, 1, 3}, {17, 9, 1, 1}}, 7), {3, 10, 31}},
      {"no convolutions", meta(9, {}, 5), {1, 6}},
  };
  const std::vector<float> target = {1, 0, 1};
  for (bool baseline : {false, true}) {
    nn::ForceBaseline(baseline);
    for (const Case& c : cases) {
      auto shape = ShapeOf(c.meta);
      ASSERT_TRUE(shape.has_value()) << shape.error().message;
      std::vector<float> params = HeInit(*shape, 5);
      Rng rng(17);
      // Mixed-sign biases leave some units dead and some maxima on the
      // ReLU's zero, where the masks matter.
      for (const Slice& b : shape->b) {
        for (size_t i = 0; i < b.size; i++) params[b.offset + i] = static_cast<float>(0.1 * rng.Normal());
      }
      const PackedNetwork net(*shape, params);
      ASSERT_TRUE(net.exact());
      PackedTrace packed;  // reused across images, as the trainer does
      for (int64_t steps : c.steps) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(steps) + " steps" +
                     (baseline ? ", baseline kernels" : ""));
        std::vector<uint8_t> px(static_cast<size_t>(steps * c.meta.Bins));
        for (uint8_t& v : px) v = static_cast<uint8_t>(rng.Below(3) == 0 ? rng.Below(256) : 0);
        const std::vector<float> x = Scaled<float>(*shape, px);

        Trace<float> plain;
        Forward<float>(*shape, params, x, steps, &plain);
        Forward(net, x, steps, &packed);
        EXPECT_EQ(bitsOf(packed.logits), bitsOf(plain.logits));
        EXPECT_EQ(packed.harg, plain.harg);

        // Gradients added to a buffer that already holds some, as a sum would.
        std::vector<float> want(shape->size), got(shape->size);
        for (size_t i = 0; i < want.size(); i++) want[i] = got[i] = static_cast<float>(rng.Normal());
        Backward<float>(*shape, params, plain, target, want, 0.5);
        Backward(net, &packed, target, got, 0.5);
        const std::vector<uint32_t> wb = bitsOf(want), gb = bitsOf(got);
        size_t differ = 0, first = wb.size();
        for (size_t i = 0; i < wb.size(); i++) {
          if (wb[i] != gb[i]) {
            differ++;
            first = std::min(first, i);
          }
        }
        EXPECT_EQ(differ, 0u) << "first at parameter " << first;
      }
    }
  }
  nn::ForceBaseline(false);
}

TEST(PackedNetwork, NotExactWithANonFiniteWeight) {
  auto shape = ShapeOf(meta(8, {{1, 2, 1, 1}}, 3));
  ASSERT_TRUE(shape.has_value());
  std::vector<float> params = HeInit(*shape, 1);
  EXPECT_TRUE(PackedNetwork(*shape, params).exact());
  params[shape->w[0].offset] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(PackedNetwork(*shape, params).exact());
}

}  // namespace
}  // namespace train
