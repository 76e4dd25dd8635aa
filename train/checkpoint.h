// A training run's state after an epoch, written so that a run stopped part
// way (a session that ends, a machine that goes down) can go on from its
// last finished epoch and end with the same weights, bit for bit, as a run
// that was never stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "train/adam.h"

namespace train {

struct Checkpoint {
  uint64_t run = 0;     // what the run trains on and how (Train works it out)
  int64_t epoch = 0;    // epochs done
  int64_t step = 0;     // minibatches done
  uint64_t rng = 0;     // the run's generator (Rng::State)
  std::vector<float> params;
  AdamState adam;
  std::vector<uint64_t> order;  // the shuffled order of the training images
};

// A file of a few megabytes for the default model's run, read back only by
// the same build on the same kind of machine.
std::string EncodeCheckpoint(const Checkpoint& checkpoint);

// Fails with "not a checkpoint", "a checkpoint of an earlier format", or
// "damaged checkpoint" for one cut short, with bytes past its end or whose
// checksum differs.
base::Result<Checkpoint> DecodeCheckpoint(std::string_view bytes);

// What a checkpoint that decodes must also be to be resumed by a run of
// `epochs` epochs: its epoch from 1 to epochs, no step count below 0, an
// image order that is a permutation, and finite weights and moments. Fails
// with what is wrong.
base::Status CheckCheckpoint(const Checkpoint& checkpoint, int64_t epochs);

}  // namespace train
