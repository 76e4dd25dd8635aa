#include "cmd/roost-eval/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace evalmodel {
namespace {

nn::Meta meta() {
  nn::Meta m;
  m.Outputs = {"LT", "ST", "Bat"};
  m.Thresholds = {{"LT", {0.4f, 0.9f}}, {"ST", {0.1f, 0.6f}}, {"Bat", {0.3f, 0.9f}}};
  return m;
}

TEST(Category, FirstMatchingLine) {
  const struct {
    std::vector<float> p;
    const char* want;
  } cases[] = {
      {{0.95f, 0.7f, 0.0f}, "Both"},          {{0.9f, 0.5f, 0.0f}, "LT"},
      {{0.5f, 0.6f, 0.0f}, "ST"},             {{0.0f, 0.0f, 0.9f}, "Bat"},
      {{0.4f, 0.1f, 0.0f}, "Possible LT+ST"}, {{0.4f, 0.0f, 0.95f}, "Bat"},
      {{0.5f, 0.05f, 0.5f}, "Possible LT"},   {{0.1f, 0.3f, 0.0f}, "Possible ST"},
      {{0.1f, 0.05f, 0.3f}, "Possible bat"},  {{0.39f, 0.09f, 0.29f}, "Non-bat"},
  };
  for (const auto& c : cases) EXPECT_EQ(Category(meta(), c.p), c.want) << c.p[0] << " " << c.p[1];
}

TEST(Report, CountsClearImagesAndFalseTargets) {
  std::vector<Item> items = {
      {"a", "LT", 20, {0.95f, 0, 0.95f}, "LT"},
      {"b", "Non-bat", 15, {0.95f, 0, 0}, "LT"},
      {"c", "Non-bat", 3, {0.5f, 0, 0}, "Possible LT"},
  };
  const std::string r = Report(meta(), items, 12);
  EXPECT_NE(r.find("| clear images in the right category | 50.0% (1 of 2) |"), std::string::npos) << r;
  EXPECT_NE(r.find("| clear non-bat images put in LT, ST or Both | 1 of 1 |"), std::string::npos);
  EXPECT_NE(r.find("| all images left Possible … | 33.3% (1) |"), std::string::npos);
}

}  // namespace
}  // namespace evalmodel
