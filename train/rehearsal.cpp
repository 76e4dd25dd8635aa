/*
 * Draws labelled synthetic images from the generator on several workers and hands them on as
 * training samples. SyntheticSamples does the drawing; WorldSamples only fills in the options, and
 * the function RehearsalImages returns calls it with a range of image numbers that moves on with
 * the epoch. Images are asked for by seed and number and gathered in number order, so the number
 * of workers does not change their order.
 */
#include "train/rehearsal.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/parallel.h"
#include "synth/synth.h"
#include "results/labels.h"

namespace train {

base::Result<std::vector<Sample>> WorldSamples(uint64_t seed, uint64_t first, int64_t count,
                                 const std::vector<int>& index, int64_t min_steps, int workers,
                                 double confusable) {
  synth::Options options;
  options.confusable = confusable;
  return SyntheticSamples(seed, first, count, options, index, min_steps, workers);
}

base::Result<std::vector<Sample>> SyntheticSamples(uint64_t seed, uint64_t first, int64_t count,
                                                   const synth::Options& options,
                                                   const std::vector<int>& index,
                                                   int64_t min_steps, int workers) {
  // One slot per image lets the workers store results without a lock, as no two share k. A slot
  // still empty afterwards marks an image that was too short.
  std::vector<std::optional<Sample>> slots(static_cast<size_t>(std::max<int64_t>(count, 0)));
  auto ran = base::ParallelFor(count, workers, [&](int64_t k, int) {
    synth::Sample drawn = synth::Generate(seed, first + static_cast<uint64_t>(k), options);
    if (drawn.steps < min_steps) return;
    Sample s;
    s.steps = drawn.steps;
    s.pixels = std::move(drawn.pixels);
    s.category = std::string(synth::CategoryName(drawn.category));
    const std::array<float, 3> targets = results::TargetsOf(s.category)->Values();
    // index picks and orders the targets, so that targets[i] of a sample belongs to output i of
    // the model, as HasBothKinds reads it.
    for (int i : index) s.targets.push_back(targets[static_cast<size_t>(i)]);
    s.snr_db = std::round(drawn.snr_db * 10) / 10;  // as labels.csv records it
    s.name = "set " + std::to_string(seed) + " image " + std::to_string(first + static_cast<uint64_t>(k));
    slots[static_cast<size_t>(k)] = std::move(s);
  });
  if (!ran) return base::Fail(std::move(ran.error()));
  std::vector<Sample> out;
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

int64_t RehearsalCount(double rehearse, size_t train_rows) {
  // Halves round away from zero: 0.25 for 10 rows is 2.5 and gives 3.
  return static_cast<int64_t>(std::llround(rehearse * static_cast<double>(train_rows)));
}

std::function<base::Result<std::vector<Sample>>(int64_t epoch)> RehearsalImages(
    int64_t count, const std::vector<int>& index, int64_t min_steps, int workers) {
  // Captured by value, index lives as long as the returned function. Epochs count from 1: with a
  // count of 100, epoch 3 starts at image 200.
  return [=](int64_t epoch) {
    return WorldSamples(kRehearsalSeed, static_cast<uint64_t>((epoch - 1) * count), count, index,
                        min_steps, workers, kRehearsalConfusable);
  };
}

base::Status HasBothKinds(const nn::Meta& meta, const std::vector<Sample>& samples) {
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    size_t positives = 0;
    for (const Sample& sample : samples) positives += sample.targets[i] > 0.5f ? 1 : 0;
    // No samples at all also fails here, as positives is then 0.
    if (positives == 0 || positives == samples.size()) {
      return base::Fail("all " + std::to_string(samples.size()) + " training images are " +
                        (positives == 0 ? "negative" : "positive") + " for " + meta.Outputs[i] +
                        "; each output needs images of both kinds");
    }
  }
  return {};
}

}  // namespace train
