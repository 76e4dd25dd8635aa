// Measuring a model the way roost uses it: each image's category from the
// output verdicts, then tables of true label against category, per-output
// AUC, the share left "Possible …" and accuracy by SNR band.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "nn/model.h"

namespace evalmodel {

// The labels' categories, which are also the categories a decided image gets.
inline constexpr std::array<const char*, 5> kLabels = {"LT", "ST", "Both", "Bat", "Non-bat"};

// Every category roost writes, in the order of its rule.
inline constexpr std::array<const char*, 9> kCategories = {
    "Both", "LT", "ST", "Bat", "Possible LT+ST", "Possible LT", "Possible ST",
    "Possible bat", "Non-bat"};

// The category from the verdicts of the outputs LT, ST and Bat (an output
// the model lacks counts as "No").
std::string Category(const nn::Meta& meta, const std::vector<float>& p);

struct Item {
  std::string name;      // file or generated image
  std::string label;     // one of kLabels
  double snr_db = 0;
  std::vector<float> p;  // per model output; empty when the image failed
  std::string category;  // empty when the image failed
};

// The whole report as Markdown tables; clear_db is the "clearly visible" level.
std::string Report(const nn::Meta& meta, const std::vector<Item>& items, double clear_db);

}  // namespace evalmodel
