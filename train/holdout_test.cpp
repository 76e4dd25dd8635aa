#include "train/holdout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace train {
namespace {

// rows_per_folder rows in each of folders folders, categories cycling
// through LT, ST, Non-bat.
struct Table {
  std::vector<std::string> folders, categories;
};
Table table(int folders, int rows_per_folder) {
  const char* kinds[] = {"LT", "ST", "Non-bat"};
  Table t;
  for (int f = 0; f < folders; f++) {
    for (int r = 0; r < rows_per_folder; r++) {
      t.folders.push_back("night" + std::to_string(f));
      t.categories.push_back(kinds[(f * rows_per_folder + r) % 3]);
    }
  }
  return t;
}

TEST(HoldOut, WholeFoldersWhenThereAreEnough) {
  struct Case {
    int folders, rows;
    double fraction;
    int64_t want_held_folders;
  };
  const Case cases[] = {
      {4, 10, 0.25, 1},   // exactly the minimum of folders
      {8, 10, 0.25, 2},
      {8, 10, 0.3, 3},    // 24 rows wanted: a third folder is taken
      {5, 10, 0.01, 1},   // at least one folder
      {4, 10, 0.9, 3},    // never all of them
  };
  for (const Case& c : cases) {
    const Table t = table(c.folders, c.rows);
    const HoldOutSplit s = HoldOut(t.folders, t.categories, c.fraction, 7);
    EXPECT_TRUE(s.by_folder);
    EXPECT_EQ(s.folders, c.folders);
    EXPECT_EQ(s.held_folders, c.want_held_folders) << c.folders << " " << c.fraction;
    EXPECT_EQ(s.held.size(), static_cast<size_t>(c.want_held_folders * c.rows));
    EXPECT_EQ(s.held.size() + s.kept.size(), t.folders.size());
    std::set<std::string> held, kept;
    for (size_t i : s.held) held.insert(t.folders[i]);
    for (size_t i : s.kept) kept.insert(t.folders[i]);
    for (const std::string& f : held) EXPECT_EQ(kept.count(f), 0u) << "folder split: " << f;
  }
}

TEST(HoldOut, ByCategoryWithFewFolders) {
  const Table t = table(3, 40);  // 120 rows, 40 of each category
  const HoldOutSplit s = HoldOut(t.folders, t.categories, 0.25, 7);
  EXPECT_FALSE(s.by_folder);
  EXPECT_EQ(s.folders, 3);
  std::map<std::string, int> held;
  for (size_t i : s.held) held[t.categories[i]]++;
  EXPECT_EQ(held, (std::map<std::string, int>{{"LT", 10}, {"Non-bat", 10}, {"ST", 10}}));
  EXPECT_EQ(s.kept.size(), 90u);

  // A seed names the split; another seed draws another one.
  EXPECT_EQ(HoldOut(t.folders, t.categories, 0.25, 7).held, s.held);
  EXPECT_NE(HoldOut(t.folders, t.categories, 0.25, 8).held, s.held);
  EXPECT_TRUE(HoldOut(t.folders, t.categories, 0, 7).held.empty());
}

}  // namespace
}  // namespace train
