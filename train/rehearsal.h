// Synthetic images of the world the default model learnt, drawn in memory by
// the generator. Mixed into each epoch of a fine-tuning run they keep what
// the model knows in view while it learns a site's own images; a set of
// them measures what a new model has forgotten.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/error.h"
#include "nn/model.h"
#include "synth/synth.h"
#include "train/train.h"

namespace train {

// The set the default model was trained on (with its share of confusable
// images), which rehearsal draws from, and a set of the default world that
// no training uses, on which forgetting is measured.
inline constexpr uint64_t kRehearsalSeed = 1001;
inline constexpr double kRehearsalConfusable = 0.15;
inline constexpr uint64_t kWorldCheckSeed = 7001;
// Images early stopping judges on besides the reviewed rows.
inline constexpr uint64_t kStoppingSeed = 7002;

// Images first ... first + count - 1 of generator set seed with the default
// options but for the share of confusable images, as samples for the
// outputs index (see TargetIndex); images of fewer than min_steps steps are
// left out. Named "set S image N". Fails when no worker thread can be
// started.
base::Result<std::vector<Sample>> WorldSamples(uint64_t seed, uint64_t first, int64_t count,
                                 const std::vector<int>& index, int64_t min_steps, int workers,
                                 double confusable = 0);

// The same with every option of the generator given.
base::Result<std::vector<Sample>> SyntheticSamples(uint64_t seed, uint64_t first, int64_t count,
                                                   const synth::Options& options,
                                                   const std::vector<int>& index,
                                                   int64_t min_steps, int workers);

// Synthetic images in each epoch of a run with train_rows rows to train on:
// rehearse of them per row, rounded.
int64_t RehearsalCount(double rehearse, size_t train_rows);

// Hooks::rehearsal for count images an epoch: epoch e has the images
// (e - 1) x count ... e x count - 1 of the set the starting model learnt.
std::function<base::Result<std::vector<Sample>>(int64_t epoch)> RehearsalImages(
    int64_t count, const std::vector<int>& index, int64_t min_steps, int workers);

// With no synthetic images in the epochs, every output needs training rows
// of both kinds to be learnt and to have its thresholds chosen.
base::Status HasBothKinds(const nn::Meta& meta, const std::vector<Sample>& samples);

}  // namespace train
