// Hard-example mining: the images of a pool that a model still gets wrong,
// moved out of the pool into a folder of their own with a labels file for
// them, to be added to the training labels of the next round.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/roost-eval/report.h"
#include "nn/model.h"

namespace evalmodel {

enum class HardKind {
  kNegatives,  // Non-bat images scored above level for LT or ST, or above 0.9 for Bat
  kPositives,  // bat images at an SNR of at least level outside their own category
};

struct HardOptions {
  HardKind kind = HardKind::kNegatives;
  double level = 0;
  std::string out;     // the folder the hard images go to, below their Folder
  std::string labels;  // their labels file: Folder (relative to its own folder), Filename, Category
};

// Where a pool image is, beside its Item.
struct PoolImage {
  std::string path, folder, filename;
};

// Whether an item is hard. A negative is listed as "Non-bat", a positive
// under its own label.
bool IsHard(const nn::Meta& meta, const Item& item, HardKind kind, double level);

// Moves (renames) the hard images into options.out, keeping their folders,
// then writes options.labels, whose Folder column leads from its own folder
// to the images. Refuses an image already at its destination. Returns how
// many were moved.
base::Result<int64_t> MoveHard(const nn::Meta& meta, const std::vector<Item>& items,
                               const std::vector<PoolImage>& images, const HardOptions& options);

}  // namespace evalmodel
