// What a training run will hold at its peak, estimated before any image is
// read, so that a run that cannot fit is refused at once with one line
// instead of failing an hour in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "results/labels.h"
#include "train/network.h"

namespace train {

// The time steps of each labelled image as its headers give them; 0 for one
// that is no EX7 image or cannot be read (loading the images reports it).
std::vector<int64_t> ImageSteps(const results::Labels& labels, int workers);

struct MemoryUse {
  int64_t synthetic_images = 0;  // held at once: rehearsal, early stopping, the gate's world
  int64_t batch = 32;
  int64_t crop = 0;              // the training window; 0 for whole images
  int workers = 1;
};

struct MemoryPlan {
  int64_t images = 0;     // the labelled images' pixels
  int64_t synthetic = 0;  // the synthetic images' pixels
  int64_t training = 0;   // gradients, moments and each worker's trace of the longest window
  int64_t Total() const { return images + synthetic + training; }
};

// Synthetic images are counted at the generator's mean length.
MemoryPlan EstimateMemory(const Shape& shape, std::span<const int64_t> steps, const MemoryUse& use);

// The most this process can have: the least of the physical memory, the
// control group's limit and the address-space limit.
int64_t MemoryAvailable();

// One line refusing the run when the plan exceeds available bytes; "" when
// it fits.
std::string MemoryRefusal(const MemoryPlan& plan, int64_t available);

}  // namespace train
