// Synthetic images of the world the default model learnt, drawn in memory by
// the generator. Mixed into each epoch of a fine-tuning run they keep what
// the model knows in view while it learns a site's own images; a set of
// them measures what a new model has forgotten.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
// Non-bat images drawn as the gate's noise set is (NoiseSetOptions) but
// from a set of their own, rehearsed so that a fine-tune is shown the
// noise it must not call a target.
inline constexpr uint64_t kRehearsalNoiseSeed = 1031;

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

// Noise images in each epoch beside `rehearsal` images of the world: share
// of them per image, rounded.
int64_t NoiseRehearsalCount(double share, int64_t rehearsal);

// Hooks::rehearsal for count images an epoch: epoch e has the images
// (e - 1) x count ... e x count - 1 of the set the starting model learnt,
// then as many of noise_count images of the rehearsal noise set.
std::function<base::Result<std::vector<Sample>>(int64_t epoch)> RehearsalImages(
    int64_t count, const std::vector<int>& index, int64_t min_steps, int workers,
    int64_t noise_count = 0);

// The same images with the targets the start gives them (its probabilities,
// under params): rehearsed so, the fine-tune is held to what the start says
// of the world, how sure it is included, not only to the labels.
std::function<base::Result<std::vector<Sample>>(int64_t epoch)> WithStartsTargets(
    std::function<base::Result<std::vector<Sample>>(int64_t epoch)> images, const Shape& shape,
    std::vector<float> params, int workers);

// The noise images of the rehearsal noise set, of its first `pool`, that the
// start gives the highest probability of LT or ST, the highest first, at
// most `keep` of them: the few that a fine-tune pushes into a target are
// of this kind, and too rare in random noise for rehearsal to show.
base::Result<std::vector<Sample>> HardestNoise(const nn::Model& start, int64_t pool, int64_t keep,
                                               const std::vector<int>& index, int64_t min_steps,
                                               int workers);

// The images of `images` with the first `count` of `fixed` after them, in
// every epoch.
std::function<base::Result<std::vector<Sample>>(int64_t epoch)> WithFixedImages(
    std::function<base::Result<std::vector<Sample>>(int64_t epoch)> images,
    std::shared_ptr<const std::vector<Sample>> fixed, int64_t count);

// With no synthetic images in the epochs, every output needs training rows
// of both kinds to be learnt and to have its thresholds chosen.
base::Status HasBothKinds(const nn::Meta& meta, const std::vector<Sample>& samples);

}  // namespace train
