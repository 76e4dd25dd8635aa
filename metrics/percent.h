// A share written for the reports' tables.
#pragma once

#include <cstdint>
#include <string>

namespace metrics {

// part of whole to one decimal, such as "93.3%"; "–" when whole is 0.
std::string Percent(int64_t part, int64_t whole);

}  // namespace metrics
