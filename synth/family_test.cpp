/*
 * Checks that family names parse to exactly the right sets, and that Allowed applies its two sets
 * group by group.
 */
#include "synth/family.h"

#include <gtest/gtest.h>

namespace synth {
namespace {

TEST(ParseFamilies, ReadsNamesAndRefusesOthers) {
  auto set = ParseFamilies("rain,fm-mid,clipping");
  ASSERT_TRUE(set.has_value());
  // Goes through every family rather than the three named, so a stray extra bit fails too.
  for (int i = 0; i < kFamilies; ++i) {
    const Family f = static_cast<Family>(i);
    EXPECT_EQ(set->Has(f), f == Family::kRain || f == Family::kFmMid || f == Family::kClipping)
        << FamilyName(f);
    // Every name reads back as its family.
    auto one = ParseFamilies(FamilyName(f));
    ASSERT_TRUE(one.has_value()) << FamilyName(f);
    EXPECT_TRUE(one->Has(f));
  }
  EXPECT_TRUE(ParseFamilies("")->Empty());
  // Wrong case, a trailing, a leading and a doubled comma, and a word that is no family's name.
  for (const char* bad : {"Rain", "rain,", ",rain", "rain,,click", "bat"}) {
    auto r = ParseFamilies(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    // rfind from position 0 can match at the start alone, so this tests the prefix and leaves the
    // list of names free to change.
    EXPECT_EQ(r.error().message.rfind("unknown family \"", 0), 0u) << r.error().message;
  }
}

TEST(Allowed, OnlyNarrowsItsOwnGroup) {
  const FamilySet rain_only = *ParseFamilies("rain");
  const FamilySet allowed = Allowed(FamilySet(), rain_only);
  EXPECT_TRUE(allowed.Has(Family::kRain));
  EXPECT_FALSE(allowed.Has(Family::kClick));
  EXPECT_TRUE(allowed.Has(Family::kFmLow));      // other bats untouched
  EXPECT_TRUE(allowed.Has(Family::kClipping));   // and detector effects

  // An empty only touches no group, so nothing but the two families left out is missing.
  const FamilySet no_rain = Allowed(*ParseFamilies("rain,cf-high"), FamilySet());
  EXPECT_FALSE(no_rain.Has(Family::kRain));
  EXPECT_FALSE(no_rain.Has(Family::kCfHigh));
  EXPECT_TRUE(no_rain.Has(Family::kClick));
  EXPECT_EQ(Allowed(FamilySet(), FamilySet()), FamilySet::All());
  // Left out wins over kept.
  EXPECT_FALSE(Allowed(rain_only, rain_only).Has(Family::kRain));
}

}  // namespace
}  // namespace synth
