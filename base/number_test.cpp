/*
 * Compares both float renderings with exact expected texts, through tables of Case that each test
 * loops over. Comparing texts rather than values tells -0 from 0 and lets NaN be checked, which
 * equals nothing as a float.
 */
#include "base/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace base {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Case {
  float value;
  std::string want;
};

TEST(NumberTest, FormatShortest) {
  // The rows sit on both sides of each switch of form: 999999 has decimal exponent 5 and stays
  // plain, 1e6 has 6 and becomes 1e+06; 0.0001 has -4 and stays plain, 1e-5 becomes 1e-05.
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.5f, "0.5"},
      {-0.5f, "-0.5"},
      {1.0f, "1"},
      {10.0f, "10"},
      {static_cast<float>(0.4914231598377228), "0.49142316"},
      {static_cast<float>(0.9512309432029724), "0.95123094"},
      {0.1f, "0.1"},
      {1.5f, "1.5"},
      {123.25f, "123.25"},
      {123456.0f, "123456"},
      {100000.0f, "100000"},
      {999999.0f, "999999"},
      {1e6f, "1e+06"},
      {2.5e6f, "2.5e+06"},
      {-2.5e6f, "-2.5e+06"},
      {1.23456789e8f, "1.2345679e+08"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {0.0001f, "0.0001"},
      {0.00012f, "0.00012"},
      {1e-5f, "1e-05"},
      {-1.5e-5f, "-1.5e-05"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatShortest(c.value), c.want) << c.want;
}

TEST(NumberTest, FormatFixed3) {
  // A tie goes to the even last digit: 0.0625 is 62.5 thousandths and gives 62, 0.1875 is 187.5
  // and gives 188. The float nearest 0.9995 lies just below the tie and its upper neighbour above
  // it, so they part into 0.999 and 1.000.
  const Case cases[] = {
      {0.0f, "0.000"},
      {-0.0f, "-0.000"},
      {0.5f, "0.500"},
      {1.0f, "1.000"},
      {0.0625f, "0.062"},    // exact tie, to even
      {0.1875f, "0.188"},    // exact tie, to even
      {0.3125f, "0.312"},
      {0.0635f, "0.064"},    // the float is 0.06350000202...
      {0.9995f, "0.999"},    // the float is 0.99949997663...
      {std::nextafter(0.9995f, 1.0f), "1.000"},
      {std::nextafter(1.0f, 0.0f), "1.000"},
      {0.0005f, "0.001"},    // the float is 0.00050000002...
      {0.0025f, "0.002"},    // the float is 0.00249999994...
      {static_cast<float>(0.4914231598377228), "0.491"},
      {-0.25f, "-0.250"},
      {1234.5678f, "1234.568"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed3(c.value), c.want) << c.want;
}

}  // namespace
}  // namespace base
