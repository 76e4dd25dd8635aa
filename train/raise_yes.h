// When the only fault the gate finds in a new model is noise put in LT, ST
// or Both on held-out rows, a stricter "yes" level for the output that
// took it can mend it at a known cost: the held-out calls that output then
// no longer says "Yes" to, and the synthetic world's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nn/model.h"

namespace train {

// One held-out row as the new model scores it.
struct ScoredRow {
  std::string label;     // one of the label categories
  std::vector<float> p;  // per model output
};

struct Raised {
  nn::Meta meta;                   // the model's header with the raised levels
  std::vector<std::string> lines;  // per raised output: its level and the recall given up
};

// Raises the "yes" level of LT or ST, one noise row at a time (each time
// the raise that takes "Yes" from the fewest images labelled with that
// output, held-out rows and `world` images counted alike; on a tie the
// lower level), until at most `allowed` Non-bat rows are in LT, ST or
// Both, and at most noise_allowed of the images of `noise` (Non-bat images
// that cost nothing to raise over). The world's labelled images count so
// that a raise is not taken as free because few held-out rows carry that
// output. None when that needs a level above 1 - 1e-6, or no output is LT
// or ST.
std::optional<Raised> RaiseYesLevels(const nn::Meta& meta, std::span<const ScoredRow> rows,
                                     int64_t allowed, std::span<const ScoredRow> noise = {},
                                     int64_t noise_allowed = 0,
                                     std::span<const ScoredRow> world = {});

}  // namespace train
