// A folder of synthetic images with a labels file, laid out like a survey:
// subfolders of at most 200 images and FOLDER/labels.csv with the columns
// "Folder", "Filename", "Category" and "SNR" (dB, one decimal).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "synth/synth.h"

namespace synth {

inline constexpr int64_t kImagesPerFolder = 200;

struct SetSummary {
  std::array<int64_t, kCategories> images = {};
  std::array<int64_t, kCategories> clear = {};  // SNR at or above the clear level
};

// The labels file's SNR field: one decimal, never "-0.0".
std::string FormatSnr(double snr_db);

// Writes images 0 .. count - 1 of the set `seed` below folder (created if
// missing) and folder/labels.csv.
base::Result<SetSummary> WriteSet(const std::string& folder, int64_t count, uint64_t seed,
                                  const Options& options, double clear_db);

}  // namespace synth
