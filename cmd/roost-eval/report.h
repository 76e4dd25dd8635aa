// Measuring a model the way roost uses it: each image's category from the
// output verdicts, then tables of true label against category, per-output
// AUC, the share left "Possible …" and accuracy by SNR band.
#pragma once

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
};

// The whole report as Markdown tables; clear_db is the "clearly visible" level.
std::string Report(const nn::Meta& meta, const std::vector<Item>& items, double clear_db);

}  // namespace evalmodel
