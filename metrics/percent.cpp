/*
 * Scales in double, so 100 x part cannot overflow int64_t, and leaves the rounding to snprintf.
 */
#include "metrics/percent.h"

#include <cstdio>

namespace metrics {

std::string Percent(int64_t part, int64_t whole) {
  if (whole == 0) return "–";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return buf;
}

}  // namespace metrics
