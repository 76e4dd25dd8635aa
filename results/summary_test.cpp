#include "results/summary.h"

#include "gtest/gtest.h"
#include "results/category.h"

namespace results {
namespace {

TEST(SummaryTest, GroupsInByteOrder) {
  Summary summary;
  for (Category c : kCategories) summary.Add(GroupOf("", Text(c)));
  summary.Add(GroupOf("not an EX7 bat bmp: no BM header (0 bytes)", "LT"));
  summary.Add(GroupOf("", "LT"));
  EXPECT_EQ(summary.Count("LT"), 2);
  EXPECT_EQ(summary.Count("not read"), 1);
  EXPECT_EQ(summary.Count("Noise"), 0);
  // Upper-case keys sort before lower-case ones, so "not read" is last.
  EXPECT_EQ(summary.Lines(),
            "  Bat             1\n"
            "  Both            1\n"
            "  LT              2\n"
            "  Non-bat         1\n"
            "  Possible LT     1\n"
            "  Possible LT+ST  1\n"
            "  Possible ST     1\n"
            "  Possible bat    1\n"
            "  ST              1\n"
            "  not read        1\n");
}

// A hand-corrected table can hold any category text: longer ones are not
// cut, bytes past ASCII sort after it, and an empty category is a group.
TEST(SummaryTest, OtherGroups) {
  Summary summary;
  for (const char* group : {"a category longer than fifteen", "\xC3\xA9t\xC3\xA9", "", "LT"}) {
    summary.Add(group);
  }
  EXPECT_EQ(summary.Lines(),
            std::string("  ") + std::string(15, ' ') + " 1\n"
            "  LT              1\n"
            "  a category longer than fifteen 1\n"
            "  \xC3\xA9t\xC3\xA9" + std::string(10, ' ') + " 1\n");
  EXPECT_EQ(Summary().Lines(), "");
}

}  // namespace
}  // namespace results
