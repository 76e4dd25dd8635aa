// Where the network found its evidence in one image, for the page's marks:
// nn::Explain's winning dense step of every hidden unit and the unit's share
// of each output's logit (its maximum times its output weight), summed per
// step, so that they say which time steps drove each output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "nn/model.h"

namespace review {

struct EvidenceMark {
  int64_t position = 0;      // dense step: input time steps [position * span, + span)
  float contribution = 0;    // summed share of the output's logit, > 0
};

struct Evidence {
  std::vector<float> p;      // the probabilities, exactly as Model::Forward gives them
  int64_t span = 1;          // input time steps per dense step (the model's tpool)
  std::vector<std::vector<EvidenceMark>> marks;  // per output, strongest first
};

// The probabilities and, per output, the at most `most` positions with the
// largest positive contribution. Fails as Model::Forward does.
base::Result<Evidence> FindEvidence(const nn::Model& model, std::span<const uint8_t> pixels,
                                    int64_t steps, int most);

}  // namespace review
