// The training loop: minibatches over images with random time crops and gain
// changes, gradients computed on all cores and summed in image order, Adam
// steps on a cosine-decaying learning rate. A seed gives the same weights on
// a given machine whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "train/checkpoint.h"
#include "results/labels.h"
#include "train/network.h"
#include "nn/model.h"

namespace train {

struct Sample {
  std::string path;
  int64_t steps = 0;
  std::vector<uint8_t> pixels;  // steps x 63 bytes as decoded, before Normalise
  std::vector<float> targets;   // one per model output
  std::string name;             // Folder/Filename, for reports
  std::string folder;           // the labels row's Folder: a site or a night
  std::string category;         // the label: "LT", "ST", "Both", "Bat" or "Non-bat"
  double snr_db = std::numeric_limits<double>::quiet_NaN();
};

// For each model output, its index in Targets (LT 0, ST 1, Bat 2). Fails for
// an output of any other name.
base::Result<std::vector<int>> TargetIndex(const nn::Meta& meta);

struct Loaded {
  std::vector<Sample> samples;  // in labels order
  int64_t too_short = 0;        // images with fewer than min_steps steps, left out
};

// Reads every labelled image once, on `workers` threads. An image that
// cannot be read fails the whole load with its error; when images are
// missing, the message counts them, names the first and says where they
// were looked for (images_note, such as "the labels file's folder /data").
base::Result<Loaded> LoadSamples(const results::Labels& labels, const std::vector<int>& index,
                                 int64_t min_steps, int workers,
                                 const std::string& images_note = "");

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
  double clutter = 0;    // share of the images given clutter (train/clutter.h) in each step
  // The focal loss's exponent (see Loss); 0 trains on cross-entropy. The
  // validation loss stays cross-entropy either way.
  double focal = 0;
  int workers = 0;       // 0 = all logical processors
  // Early stopping: with validation images, training ends after this many
  // epochs in a row without a lower validation loss than the best so far
  // (the starting parameters count as epoch 0), and the best parameters are
  // returned. 0 trains every epoch and returns the last.
  int64_t patience = 0;
  // A pull of every step back toward the starting parameters, as a rate per
  // unit of the learning rate (0 for none), so that a few hundred images
  // cannot carry the network far from what it knew.
  double anchor = 0;
};

// What a training run may be given besides its images.
struct Hooks {
  // Extra images mixed into the given epoch (from 1), such as synthetic
  // images of the world the starting model learnt, so that a few local
  // labels do not wipe out the rest: rehearsal_count of them, from a call
  // once per epoch, before it.
  std::function<base::Result<std::vector<Sample>>(int64_t epoch)> rehearsal;
  int64_t rehearsal_count = 0;
  // Called after every minibatch with the images done and the epoch's total.
  std::function<void(int64_t epoch, int64_t done, int64_t total)> on_batch;
  // When set, early stopping keeps the parameters for which this figure is
  // lowest instead of those of the lowest validation loss: the loss can go
  // on falling while the verdicts under fixed thresholds get worse.
  std::function<base::Result<double>(std::span<const float> params)> stop_figure;
  // Without early stopping: called after every epoch with the run's state,
  // for a later run to resume from; a failure ends the run with it.
  std::function<base::Status(const Checkpoint&)> checkpoint;
  // A checkpoint to go on from: the epochs after its own run as that run
  // would have, to the same parameters. Train fails with "NAME: from
  // another run (...); delete it to start afresh" when the images, options
  // or starting parameters differ, and with "NAME: ..." for a run with early
  // stopping, NAME being resume_name: how the user knows it, such as its path.
  const Checkpoint* resume = nullptr;
  std::string resume_name = "checkpoint";
};

struct EpochStats {
  int64_t epoch = 0;          // from 1
  double train_loss = 0;      // mean over the epoch's images
  double val_loss = 0;        // NaN without validation images
  std::vector<double> auc;    // per output on validation; NaN where undefined
  double stop_figure = std::numeric_limits<double>::quiet_NaN();  // Hooks::stop_figure
  bool best = false;          // the lowest figure so far (validation loss, or stop_figure)
  bool last = false;          // early stopping ends training here
};

// What a training step does to an image besides its window and gain, so
// that the network sees what a field recording may do: the calls a bin or
// two higher or lower, and a background that moves over time and is noisier.
struct Alteration {
  int64_t shift = 0;        // bins; positive moves the picture toward lower frequencies
  uint64_t background = 0;  // seed of the added background; 0 for none
  double level = 0;         // its size in pixel levels
  uint64_t clutter = 0;     // seed of the clutter added (AddClutter); 0 for none
};

// The pixels one training step sees of a sample: a window of
// min(steps, crop) steps starting at start, altered (shifted, the edge bin
// repeated into the bins it leaves; then the background added: a slow drift
// and at times a step, each bin alike, up to +-level, and noise of up to
// level / 4; then the clutter), scaled by gain (rounded, clamped to
// 0..255), then normalised.
std::vector<uint8_t> Augmented(const Sample& sample, int64_t start, int64_t steps, double gain,
                               const Alteration& alteration = {});

// Trains from params (shape.size values) and returns the final parameters
// (the best ones, with early stopping). on_epoch is called after every epoch;
// with early stopping, first for epoch 0, the starting parameters. Fails
// when no worker thread can be started or a hook fails.
base::Result<std::vector<float>> Train(const Shape& shape, std::vector<float> params,
                                       std::span<const Sample> train, std::span<const Sample> val,
                                       const Options& options,
                                       const std::function<void(const EpochStats&)>& on_epoch,
                                       const Hooks& hooks = {});

}  // namespace train
