/*
 * Runs band over a list of probabilities and threshold pairs and compares the verdicts as text,
 * mostly at or near the thresholds.
 */
#include "results/verdict.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"

namespace results {
namespace {

TEST(BandTest, Thresholds) {
  const float nan = std::nanf("");
  // nextafter gives the closest float below a threshold: just under 0.25 is already No, while just
  // under 0.75 is still Possible.
  struct Case {
    float p, no, yes;
    std::string_view want;
  } cases[] = {
      {0.8f, 0.25f, 0.75f, "Yes"},       {0.75f, 0.25f, 0.75f, "Yes"},
      {0.5f, 0.25f, 0.75f, "Possible"},  {0.25f, 0.25f, 0.75f, "Possible"},
      {0.2f, 0.25f, 0.75f, "No"},        {0.5f, 0.5f, 0.5f, "Yes"},
      {nan, 0.25f, 0.75f, "Possible"},   {1.0f, 0.25f, 0.75f, "Yes"},
      {0.0f, 0.25f, 0.75f, "No"},        {std::nextafter(0.25f, 0.0f), 0.25f, 0.75f, "No"},
      {std::nextafter(0.75f, 0.0f), 0.25f, 0.75f, "Possible"},
      {0.5f, nan, nan, "Possible"},  // an output without thresholds decides nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(band(c.p, {c.no, c.yes})), c.want)
        << c.p << " in [" << c.no << ", " << c.yes << "]";
  }
}

}  // namespace
}  // namespace results
