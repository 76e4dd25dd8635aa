// The training loop: minibatches over images with random time crops and gain
// changes, gradients computed on all cores and summed in image order, Adam
// steps on a cosine-decaying learning rate. A seed gives the same weights on
// a given machine whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/roost-train/labels.h"
#include "cmd/roost-train/network.h"
#include "nn/model.h"

namespace train {

struct Sample {
  std::string path;
  int64_t steps = 0;
  std::vector<uint8_t> pixels;  // steps x 63 bytes as decoded, before Normalise
  std::vector<float> targets;   // one per model output
};

// For each model output, its index in Targets (LT 0, ST 1, Bat 2). Fails for
// an output of any other name.
base::Result<std::vector<int>> TargetIndex(const nn::Meta& meta);

struct Loaded {
  std::vector<Sample> samples;  // in labels order
  int64_t too_short = 0;        // images with fewer than min_steps steps, left out
};

// Reads every labelled image once, on all cores. The first image that cannot
// be read fails the whole load with its error.
base::Result<Loaded> LoadSamples(const Labels& labels, const std::vector<int>& index,
                                 int64_t min_steps, int workers);

// A seeded shuffle: the first round(fraction x n) samples go to val, the rest
// to train, each in their original order.
void SplitSamples(std::vector<Sample> all, double fraction, uint64_t seed,
                  std::vector<Sample>* train, std::vector<Sample>* val);

struct Options {
  int64_t epochs = 10;
  int64_t batch = 32;
  double lr = 2e-3;      // peak; falls along a cosine to 5% of it
  uint64_t seed = 1;
  int64_t crop = 256;    // longest training window in steps; 0 = whole images
  double gain = 0.3;     // pixel values scaled by a factor in [1 - gain, 1 + gain]
  int64_t shift = 0;     // images moved by up to this many bins in frequency, either way
  double background = 0;  // background added to every image, up to this many levels
  int workers = 0;       // 0 = all logical processors
};

struct EpochStats {
  int64_t epoch = 0;          // from 1
  double train_loss = 0;      // mean over the epoch's images
  double val_loss = 0;        // NaN without validation images
  std::vector<double> auc;    // per output on validation; NaN where undefined
};

// What a training step does to an image besides its window and gain, so
// that the network sees what a field recording may do: the calls a bin or
// two higher or lower, and a background that moves over time and is noisier.
struct Alteration {
  int64_t shift = 0;        // bins; positive moves the picture toward lower frequencies
  uint64_t background = 0;  // seed of the added background; 0 for none
  double level = 0;         // its size in pixel levels
};

// The pixels one training step sees of a sample: a window of
// min(steps, crop) steps starting at start, altered (shifted, the edge bin
// repeated into the bins it leaves; then the background added: a slow drift
// and at times a step, each bin alike, up to +-level, and noise of up to
// level / 4), scaled by gain (rounded, clamped to 0..255), then normalised.
std::vector<uint8_t> Augmented(const Sample& sample, int64_t start, int64_t steps, double gain,
                               const Alteration& alteration = {});

// Trains from params (shape.size values) and returns the final parameters.
// on_epoch is called after every epoch.
std::vector<float> Train(const Shape& shape, std::vector<float> params,
                         std::span<const Sample> train, std::span<const Sample> val,
                         const Options& options,
                         const std::function<void(const EpochStats&)>& on_epoch);

}  // namespace train
