#include "cmd/roost-eval/ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace evalmodel {
namespace {

// Four scenes at three levels, and one image off the ladder.
TEST(LadderReport, SharesByLevelAndScenesThatGetWorse) {
  struct Rung {
    int64_t scene;
    const char* label;
    const char* at10;
    const char* at20;
    const char* at30;
  };
  const Rung scenes[] = {
      {1, "LT", "LT", "LT", "LT"},                // right throughout
      {2, "ST", "ST", "ST", "Bat"},               // worse at the loudest
      {3, "Both", "Non-bat", "Both", "Both"},     // better as it gets louder
      {4, "LT", "Bat", "LT", "Possible LT"},      // worse after getting better
  };
  std::vector<Item> items;
  for (const Rung& r : scenes) {
    const char* at[] = {r.at10, r.at20, r.at30};
    for (int k = 0; k < 3; k++) {
      // Louder first: the order of the rows must not matter.
      const double level = 30 - 10 * k;
      std::string name = "s";  // not "s" + ..., which GCC 12 warns of wrongly (-Wrestrict)
      name += std::to_string(r.scene);
      items.push_back({name, r.label, 20, {0, 0, 0}, at[2 - k], r.scene, level});
    }
  }
  items.push_back({"loose", "ST", 20, {0, 0, 0}, "LT", std::nullopt, 10});
  EXPECT_EQ(LadderReport(items),
            "Loudness ladder, share in the right category by level:\n\n"
            "| level | images | right | LT | ST | Both |\n"
            "|---|---:|---:|---:|---:|---:|\n"
            "| 10 dB | 4 | 50.0% | 50.0% | 100.0% | 0.0% |\n"
            "| 20 dB | 4 | 100.0% | 100.0% | 100.0% | 100.0% |\n"
            "| 30 dB | 4 | 50.0% | 50.0% | 0.0% | 100.0% |\n\n"
            "| scenes | count |\n|---|---:|\n"
            "| right at one level and wrong at a louder one | 2 of 4 scenes |\n"
            "| whose category changes from one level to another | 3 of 4 scenes |\n");
}

TEST(LadderReport, NothingOffALadder) {
  const std::vector<Item> items = {{"a", "LT", 20, {0, 0, 0}, "LT", std::nullopt, NAN},
                                   {"b", "LT", 20, {0, 0, 0}, "LT", 3, NAN}};
  EXPECT_EQ(LadderReport(items), "");
}

}  // namespace
}  // namespace evalmodel
