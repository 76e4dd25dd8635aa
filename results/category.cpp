/*
 * Reduces three verdicts to one category, then reads that category as text, as yes-or-no answers
 * or as a set of flags. The verdicts meet only in category(); the other functions work from its
 * result or from text. They share no state.
 */
#include "results/category.h"

namespace results {

std::string_view Text(Category category) {
  switch (category) {
    case Category::kBoth:
      return "Both";
    case Category::kLt:
      return "LT";
    case Category::kSt:
      return "ST";
    case Category::kBat:
      return "Bat";
    case Category::kPossibleLtSt:
      return "Possible LT+ST";
    case Category::kPossibleLt:
      return "Possible LT";
    case Category::kPossibleSt:
      return "Possible ST";
    case Category::kPossibleBat:
      return "Possible bat";
    // Leaves the switch for the final return, which also covers values outside the enum.
    case Category::kNonBat:
      break;
  }
  return "Non-bat";
}

// Compares against Text, so spellings live in one place; matching is exact, case included.
std::optional<Category> ParseCategory(std::string_view text) {
  for (Category c : kCategories) {
    if (Text(c) == text) return c;
  }
  return std::nullopt;
}

// The first match wins, so a yes outranks a possible: lt possible with bat yes gives kBat, and the
// possible is dropped.
Category category(Verdict lt, Verdict st, Verdict bat) {
  constexpr Verdict kYes = Verdict::kYes, kPossible = Verdict::kPossible;
  if (lt == kYes && st == kYes) return Category::kBoth;
  if (lt == kYes) return Category::kLt;
  if (st == kYes) return Category::kSt;
  if (bat == kYes) return Category::kBat;
  if (lt == kPossible && st == kPossible) return Category::kPossibleLtSt;
  if (lt == kPossible) return Category::kPossibleLt;
  if (st == kPossible) return Category::kPossibleSt;
  if (bat == kPossible) return Category::kPossibleBat;
  return Category::kNonBat;
}

bool IsPossible(Category category) {
  return category == Category::kPossibleLtSt || category == Category::kPossibleLt ||
         category == Category::kPossibleSt || category == Category::kPossibleBat;
}

bool IsTarget(Category category) {
  return category == Category::kLt || category == Category::kSt || category == Category::kBoth;
}

// Possible categories give nullopt, which differs from kNonBat's three false flags.
std::optional<Targets> TargetsOf(Category category) {
  switch (category) {
    case Category::kLt:
      return Targets{true, false, true};
    case Category::kSt:
      return Targets{false, true, true};
    case Category::kBoth:
      return Targets{true, true, true};
    case Category::kBat:
      return Targets{false, false, true};
    case Category::kNonBat:
      return Targets{false, false, false};
    default:
      return std::nullopt;
  }
}

}  // namespace results
