// The network's last step, nn::Logistic, is 1 / (exp(-e) + 1) in double
// precision, rounded to float. The C library's exp differs between systems in the last bit of
// the double now and then (MinGW-w64 and glibc do on about one logit in a
// thousand); this checks that the float probabilities still agree bit for
// bit with the ones computed by glibc on Linux, over a corpus of logits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "nn/forward.h"

namespace {

using nn::Logistic;

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

float fromBits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// FNV-1a over the bytes of every probability, lowest byte first.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void add(float p) {
    const std::uint32_t b = bits(p);
    for (int i = 0; i < 4; ++i) {
      h ^= (b >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
};

TEST(ExpTest, LogisticMatchesGlibc) {
  Digest digest;
  // Every multiple of 1/1024 in [-117, 117], then two million pseudo-random
  // logits in [-120, 120].
  for (int k = -120000; k <= 120000; ++k) digest.add(Logistic(static_cast<float>(k) / 1024.0f));
  std::uint32_t x = 12345;
  for (int i = 0; i < 2000000; ++i) {
    x = x * 1664525u + 1013904223u;
    digest.add(Logistic(static_cast<float>(x) / 4294967296.0f * 240.0f - 120.0f));
  }
  // Computed with glibc 2.36 on x86-64.
  EXPECT_EQ(digest.h, 0x587a9c75385f7bd1ull);
}

TEST(ExpTest, LogitsWhereTheLibrariesDisagreeOnExp) {
  // Logits whose exp(-e) glibc and MinGW-w64 round differently, and where
  // the probability is far from zero, with glibc's probabilities.
  const struct {
    std::uint32_t e, p;
  } cases[] = {
      {0xc0c75000, 0x3b0101dd},  // -6.228515625
      {0xc0bbc800, 0x3b38d12e},  // -5.8681640625
      {0xc0b6e800, 0x3b572181},  // -5.7158203125
      {0xc0b5b000, 0x3b5f7432},  // -5.677734375
      {0xc082e800, 0x3c86c2ec},  // -4.0908203125
      {0xc06c3000, 0x3cc780bf},  // -3.6904296875
      {0xc022f000, 0x3d94e50e},  // -2.5458984375
      {0xc0169000, 0x3db1e5d7},  // -2.3525390625
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bits(Logistic(fromBits(c.e))), c.p) << "e = " << fromBits(c.e);
  }
}

}  // namespace
