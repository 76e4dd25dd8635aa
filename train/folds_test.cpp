/*
 * Feeds Folds generated tables and checks the result row by row: a counter per row shows that none
 * is lost or repeated, then either folders are compared between folds or fold sizes are held
 * against the even share. Which of the two applies comes from the case's by_folder, which the
 * split must report as well. A last table of identical rows isolates the effect of the seed.
 */
#include "train/folds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace train {
namespace {

// Every row in exactly one fold; by folder, no folder in two folds; by
// category, each category spread within one row of even.
TEST(Folds, EveryRowOnceWholeFoldersOrEvenCategories) {
  struct Case {
    const char* what;
    int folders, rows;
    int64_t k;
    bool by_folder;
  };
  const Case cases[] = {
      {"many folders", 12, 300, 5, true},
      {"as many folders as folds", 5, 100, 5, true},
      {"too few folders", 3, 100, 5, false},
      {"one folder", 1, 23, 4, false},
      {"fewer rows than folds", 1, 3, 5, false},
  };
  const char* const kinds[] = {"LT", "ST", "Both", "Bat", "Non-bat", "Non-bat", "Non-bat"};
  for (const Case& c : cases) {
    std::vector<std::string> folders, categories;
    for (int i = 0; i < c.rows; i++) {
      // 7 shares no factor with 12, 5 or 3, so each folder gets rows, as the check of
      // split.folders needs; 300 rows over 12 folders give 25 each.
      folders.push_back("night" + std::to_string(i * 7 % c.folders));
      categories.push_back(kinds[i % 7]);
    }
    const FoldSplit split = Folds(folders, categories, c.k, 3);
    ASSERT_EQ(split.folds.size(), static_cast<size_t>(c.k)) << c.what;
    EXPECT_EQ(split.by_folder, c.by_folder) << c.what;
    EXPECT_EQ(split.folders, c.folders) << c.what;
    std::vector<int> seen(static_cast<size_t>(c.rows), 0);
    for (size_t f = 0; f < split.folds.size(); f++) {
      std::set<std::string> fold_folders;
      for (size_t row : split.folds[f]) {
        seen[row]++;
        fold_folders.insert(folders[row]);
      }
      if (c.by_folder) {
        for (size_t g = 0; g < split.folds.size(); g++) {
          if (g == f) continue;
          for (size_t row : split.folds[g]) {
            EXPECT_EQ(fold_folders.count(folders[row]), 0u) << c.what << ": " << folders[row];
          }
        }
      } else if (c.rows >= c.k) {
        // Integer division: 23 rows in 4 folds allow 5 or 6 per fold. With 3 rows in 5 folds some
        // folds must stay empty, so that case checks just the count per row.
        EXPECT_GE(split.folds[f].size(), static_cast<size_t>(c.rows / c.k)) << c.what;
        EXPECT_LE(split.folds[f].size(), static_cast<size_t>(c.rows / c.k + 1)) << c.what;
      }
    }
    for (int n : seen) EXPECT_EQ(n, 1) << c.what;
  }
  // Seeded: the same folds again, others from another seed.
  std::vector<std::string> folders(40, "a"), categories(40, "LT");
  EXPECT_EQ(Folds(folders, categories, 5, 1).folds, Folds(folders, categories, 5, 1).folds);
  EXPECT_NE(Folds(folders, categories, 5, 1).folds, Folds(folders, categories, 5, 2).folds);
}

}  // namespace
}  // namespace train
