// Measuring a model the way roost uses it: each image's category from the
// output verdicts, then tables of true label against category, per-output
// AUC, the share left "Possible …" and accuracy by SNR band.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "nn/model.h"

namespace evalmodel {

struct Item {
  std::string name;      // file or generated image
  std::string label;     // a label category's text (results::kLabelCategories)
  double snr_db = 0;
  std::vector<float> p;  // per model output; empty when the image failed
  std::string category;  // empty when the image failed
  // A loudness ladder's scene and level (dB): none and NaN off a ladder.
  std::optional<int64_t> scene;
  double level_db = std::numeric_limits<double>::quiet_NaN();
};

// The whole report as Markdown tables; clear_db is the "clearly visible"
// level. note, when not empty, is a line about rows of the labels left out,
// given under the first line. A ladder's section comes last.
std::string Report(const nn::Meta& meta, const std::vector<Item>& items, double clear_db,
                   const std::string& note = "");

}  // namespace evalmodel
