/*
 * Checks the rule from three verdicts to a category, the text of each category and the targets a
 * label stands for. The rule has a hand-written table of verdicts, while texts and targets are
 * checked in loops over kCategories, so a category added to that array is covered by both.
 */
#include "results/category.h"

#include <string>

#include "gtest/gtest.h"

namespace results {
namespace {

constexpr Verdict kYes = Verdict::kYes, kNo = Verdict::kNo, kPossible = Verdict::kPossible;

// The rows follow the order of the rule. The bat verdict gives way to a species: Yes, Yes, No is
// still "Both", and its batCall is "Yes" although bat itself is No.
TEST(CategoryTest, FirstMatchingLineWins) {
  struct Case {
    Verdict lt, st, bat;
    std::string_view category, bat_call;
  } cases[] = {
      {kYes, kYes, kNo, "Both", "Yes"},
      {kYes, kPossible, kNo, "LT", "Yes"},
      {kPossible, kYes, kNo, "ST", "Yes"},
      {kNo, kYes, kYes, "ST", "Yes"},
      {kNo, kNo, kYes, "Bat", "Yes"},
      {kPossible, kPossible, kYes, "Bat", "Yes"},
      {kPossible, kPossible, kNo, "Possible LT+ST", "Possible"},
      {kPossible, kNo, kPossible, "Possible LT", "Possible"},
      {kNo, kPossible, kNo, "Possible ST", "Possible"},
      {kNo, kNo, kPossible, "Possible bat", "Possible"},
      {kNo, kNo, kNo, "Non-bat", "No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Text(c.lt)) + "/" + std::string(Text(c.st)) + "/" +
                 std::string(Text(c.bat)));
    EXPECT_EQ(Text(category(c.lt, c.st, c.bat)), c.category);
    EXPECT_EQ(Text(batCall(c.lt, c.st, c.bat)), c.bat_call);
  }
}

// Every category's text reads back as that category, and nothing else does.
TEST(CategoryTest, Texts) {
  for (Category c : kCategories) EXPECT_EQ(ParseCategory(Text(c)), c) << Text(c);
  // Near misses in letter case, padding and length: ParseCategory does not trim, so callers that
  // accept padded text must trim first.
  for (std::string_view other : {"", "lt", " LT", "LT ", "Possible", "Possible lt", "Noise",
                                 "not read", "Non-Bat"}) {
    EXPECT_EQ(ParseCategory(other), std::nullopt) << other;
  }
}

// A label's targets are the verdicts that give its category back; the
// "Possible …" categories are no label.
TEST(CategoryTest, TargetsOfLabels) {
  for (Category c : kCategories) {
    SCOPED_TRACE(std::string(Text(c)));
    const std::optional<Targets> targets = TargetsOf(c);
    // Membership in kLabelCategories is the reference that TargetsOf and IsPossible must agree
    // with, which keeps the list and both functions in step.
    const bool is_label = std::find(kLabelCategories.begin(), kLabelCategories.end(), c) !=
                          kLabelCategories.end();
    EXPECT_EQ(targets.has_value(), is_label);
    EXPECT_EQ(IsPossible(c), !is_label);
    EXPECT_EQ(IsTarget(c), targets && (targets->lt || targets->st));
    if (!targets) continue;
    auto verdict = [](bool yes) { return yes ? kYes : kNo; };
    // For LT the targets are true, false, true; as Yes, No, Yes they match the LT rule before the
    // Bat rule is reached, so LT comes back.
    EXPECT_EQ(category(verdict(targets->lt), verdict(targets->st), verdict(targets->bat)), c);
  }
  EXPECT_EQ(TargetsOf(Category::kBoth), (Targets{true, true, true}));
  EXPECT_EQ(TargetsOf(Category::kBat), (Targets{false, false, true}));
}

}  // namespace
}  // namespace results
