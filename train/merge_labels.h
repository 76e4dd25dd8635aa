// One label per image. A table joined from two exports, or a page's work
// imported twice, can list an image more than once: the same label is one
// row (kept once, so that it is never on both sides of a split), and two
// different labels are a person's contradiction, which no training can
// settle.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "results/labels.h"

namespace train {

// Keeps the first of the rows that name the same image (the same path) with
// the same category and returns how many were dropped. Fails, naming the
// image and both categories, when two rows give one image different
// categories.
base::Result<int64_t> MergeDuplicates(results::Labels* labels);

}  // namespace train
