// What one synthetic image holds: its category and the labelled events
// (calls and noise sources) drawn into it.
#pragma once

#include <cstddef>
#include <string_view>

namespace synth {

// The labels file's categories, in this order.
enum class Category { kLT, kST, kBoth, kBat, kNonBat };
inline constexpr std::size_t kCategories = 5;
// "LT", "ST", "Both", "Bat", "Non-bat".
std::string_view CategoryName(Category category);

enum class Source { kLT, kST, kOtherBat, kNoise };

struct Event {
  Source source = Source::kNoise;
  std::string_view kind;  // "lt-call", "st-call", "fm-low", "fm-high", "cf-high",
                          // "insect-tone", "insect-trill", "click", "rain",
                          // "low-noise", "electrical-tone"
  double start_ms = 0, end_ms = 0;  // may reach beyond the image
  double low_khz = 0, high_khz = 0;
  double snr_db = 0;  // of what is visible; 0 when nothing is (ratio below 1)
  bool visible = false;
};

}  // namespace synth
