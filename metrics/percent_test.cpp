/*
 * Checks Percent against a table of exact strings, including a zero whole and a share above 100%.
 */
#include "metrics/percent.h"

#include <gtest/gtest.h>

namespace metrics {
namespace {

TEST(Percent, Cases) {
  struct Case {
    int64_t part, whole;
    const char* want;
  };
  // 1 of 2000 is 0.05, which a double holds slightly above the tie, so it prints as 0.1%.
  const Case cases[] = {
      {0, 0, "–"},        {0, 7, "0.0%"},         {7, 7, "100.0%"},
      {2, 3, "66.7%"},    {1, 8, "12.5%"},        {1, 2000, "0.1%"},
      {1, 20001, "0.0%"}, {14, 15, "93.3%"},      {6, 5, "120.0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Percent(c.part, c.whole), c.want) << c.part << " of " << c.whole;
}

}  // namespace
}  // namespace metrics
