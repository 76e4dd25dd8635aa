#include "results/category_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace results {
namespace {

nn::Meta meta(std::vector<std::string> outputs) {
  nn::Meta m;
  m.Outputs = std::move(outputs);
  m.Thresholds = {{"LT", {0.4f, 0.9f}}, {"ST", {0.1f, 0.6f}}, {"Bat", {0.3f, 0.9f}}};
  return m;
}

// Each threshold's edge on either side, in the order of the rule.
TEST(CategoryOf, FirstMatchingLineAtEachEdge) {
  const struct {
    std::vector<float> p;
    const char* want;
  } cases[] = {
      {{0.9f, 0.6f, 0.0f}, "Both"},           {{0.9f, 0.5f, 0.0f}, "LT"},
      {{0.5f, 0.6f, 0.0f}, "ST"},             {{0.0f, 0.0f, 0.9f}, "Bat"},
      {{0.4f, 0.1f, 0.0f}, "Possible LT+ST"}, {{0.4f, 0.0f, 0.95f}, "Bat"},
      {{0.5f, 0.05f, 0.5f}, "Possible LT"},   {{0.1f, 0.3f, 0.0f}, "Possible ST"},
      {{0.1f, 0.05f, 0.3f}, "Possible bat"},  {{0.39f, 0.09f, 0.29f}, "Non-bat"},
      {{NAN, 0.0f, 0.0f}, "Possible LT"},
  };
  const nn::Meta m = meta({"LT", "ST", "Bat"});
  const ThresholdPairs pairs = {m.Thresholds.at("LT"), m.Thresholds.at("ST"), m.Thresholds.at("Bat")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Text(CategoryOf(m, c.p)), c.want);
    EXPECT_EQ(Text(CategoryOf(std::span<const float, 3>(c.p.data(), 3), pairs)), c.want);
  }
}

// Outputs are found by name; a missing one is "No", one without thresholds
// "Possible", and probabilities past the end of p count as missing.
TEST(CategoryOf, OutputsByName) {
  EXPECT_EQ(Text(CategoryOf(meta({"Bat", "ST", "LT"}), std::vector<float>{0.0f, 0.0f, 0.95f})), "LT");
  EXPECT_EQ(Text(CategoryOf(meta({"LT", "Bat"}), std::vector<float>{0.95f, 0.0f})), "LT");
  EXPECT_EQ(Text(CategoryOf(meta({"LT", "ST", "Bat"}), std::vector<float>{0.95f})), "LT");
  nn::Meta no_st = meta({"LT", "ST", "Bat"});
  no_st.Thresholds.erase("ST");
  EXPECT_EQ(Text(CategoryOf(no_st, std::vector<float>{0.0f, 0.0f, 0.0f})), "Possible ST");
}

}  // namespace
}  // namespace results
