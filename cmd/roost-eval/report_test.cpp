/*
 * Builds a report from three hand-made images and looks for whole table lines in the text.
 */
#include "cmd/roost-eval/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace evalmodel {
namespace {

// Version stays empty, which is why the expected first line reads "model , 3 images".
nn::Meta meta() {
  nn::Meta m;
  m.Outputs = {"LT", "ST", "Bat"};
  m.Thresholds = {{"LT", {0.4f, 0.9f}}, {"ST", {0.1f, 0.6f}}, {"Bat", {0.3f, 0.9f}}};
  return m;
}

TEST(Report, CountsClearImagesAndFalseTargets) {
  // At a clear level of 12 dB, a and b are clear and c is not. So 1 of 2 clear images is right,
  // the one clear non-bat image went to LT, and 1 of 3 is Possible.
  std::vector<Item> items = {
      {"a", "LT", 20, {0.95f, 0, 0.95f}, "LT", {}, NAN},
      {"b", "Non-bat", 15, {0.95f, 0, 0}, "LT", {}, NAN},
      {"c", "Non-bat", 3, {0.5f, 0, 0}, "Possible LT", {}, NAN},
  };
  const std::string r = Report(meta(), items, 12, "skipped 1 rows: 0 with a \"Possible\" category, 1 with another category");
  EXPECT_EQ(r.substr(0, r.find("\n\n")), "model , 3 images, 2 clear (SNR >= 12.0 dB)\n"
            "skipped 1 rows: 0 with a \"Possible\" category, 1 with another category");
  EXPECT_NE(r.find("| clear images in the right category | 50.0% (1 of 2) |"), std::string::npos) << r;
  EXPECT_NE(r.find("| clear non-bat images put in LT, ST or Both | 1 of 1 |"), std::string::npos);
  EXPECT_NE(r.find("| all images left Possible … | 33.3% (1) |"), std::string::npos);
  EXPECT_EQ(r.find("ladder"), std::string::npos);
}

}  // namespace
}  // namespace evalmodel
