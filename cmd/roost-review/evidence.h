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
  // The band the mark's steps are loudest in, bins low_bin..high_bin (bin 0
  // the highest frequency), for the page's zoom; the network's dense layer
  // reads every bin at once, so this is the image's, not the network's.
  int low_bin = 0;
  int high_bin = 62;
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

// Sets each mark's band from the image smoothed (steps x 63, Smooth): over
// the mark's steps and span more either side, each bin's mean; the band is
// the run of bins around the loudest one whose mean is at least halfway
// from the bins' median to that loudest mean, widened by 2 bins each way.
void FindBands(std::span<const uint8_t> smoothed, int64_t steps, Evidence* evidence);

}  // namespace review
