// The category of a file, decided from its three verdicts (LT, ST, Bat), and
// the categories a label may name.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "results/verdict.h"

namespace results {

// In the order of the rule: the first that matches wins.
enum class Category {
  kBoth,
  kLt,
  kSt,
  kBat,
  kPossibleLtSt,
  kPossibleLt,
  kPossibleSt,
  kPossibleBat,
  kNonBat,
};

inline constexpr std::array<Category, 9> kCategories = {
    Category::kBoth,         Category::kLt,         Category::kSt,
    Category::kBat,          Category::kPossibleLtSt, Category::kPossibleLt,
    Category::kPossibleSt,   Category::kPossibleBat, Category::kNonBat};

// The decided categories, which are what a label says, in the order a
// labels file, the trainer and the review page's keys 1 to 5 use.
inline constexpr std::array<Category, 5> kLabelCategories = {
    Category::kLt, Category::kSt, Category::kBoth, Category::kBat, Category::kNonBat};

// "Both", "LT", "ST", "Bat", "Possible LT+ST", "Possible LT", "Possible ST",
// "Possible bat", "Non-bat".
std::string_view Text(Category category);

// The category whose text is exactly text; none for any other text.
std::optional<Category> ParseCategory(std::string_view text);

// Both when lt and st are Yes; LT, ST, Bat when that one is Yes; then the
// "Possible …" categories in the same order; Non-bat when nothing is left.
Category category(Verdict lt, Verdict st, Verdict bat);

// True for the four "Possible …" categories, where the model left it open.
bool IsPossible(Category category);

// True for LT, ST and Both: a target species found. The figure that counts
// noise taken for a target uses it.
bool IsTarget(Category category);

// What each output should say of a file of a decided category: LT for LT
// and Both, ST for ST and Both, Bat for all but Non-bat. None for the
// "Possible …" categories.
struct Targets {
  bool lt = false, st = false, bat = false;
  bool operator==(const Targets&) const = default;
  // As the values a network is trained toward: 1 or 0 for LT, ST and Bat.
  std::array<float, 3> Values() const { return {lt ? 1.0f : 0.0f, st ? 1.0f : 0.0f, bat ? 1.0f : 0.0f}; }
};
std::optional<Targets> TargetsOf(Category category);

}  // namespace results
