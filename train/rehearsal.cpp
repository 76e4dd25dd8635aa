#include "train/rehearsal.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/parallel.h"
#include "synth/synth.h"
#include "results/labels.h"
#include "train/evaluate.h"
#include "train/noise_guard.h"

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
  std::vector<std::optional<Sample>> slots(static_cast<size_t>(std::max<int64_t>(count, 0)));
  auto ran = base::ParallelFor(count, workers, [&](int64_t k, int) {
    synth::Sample drawn = synth::Generate(seed, first + static_cast<uint64_t>(k), options);
    if (drawn.steps < min_steps) return;
    Sample s;
    s.steps = drawn.steps;
    s.pixels = std::move(drawn.pixels);
    s.category = std::string(synth::CategoryName(drawn.category));
    const std::array<float, 3> targets = results::TargetsOf(s.category)->Values();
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
  return static_cast<int64_t>(std::llround(rehearse * static_cast<double>(train_rows)));
}

int64_t NoiseRehearsalCount(double share, int64_t rehearsal) {
  return static_cast<int64_t>(std::llround(share * static_cast<double>(rehearsal)));
}

std::function<base::Result<std::vector<Sample>>(int64_t epoch)> RehearsalImages(
    int64_t count, const std::vector<int>& index, int64_t min_steps, int workers,
    int64_t noise_count) {
  return [=](int64_t epoch) -> base::Result<std::vector<Sample>> {
    auto world = WorldSamples(kRehearsalSeed, static_cast<uint64_t>((epoch - 1) * count), count,
                              index, min_steps, workers, kRehearsalConfusable);
    if (!world || noise_count == 0) return world;
    auto noise = SyntheticSamples(kRehearsalNoiseSeed,
                                  static_cast<uint64_t>((epoch - 1) * noise_count), noise_count,
                                  NoiseSetOptions(), index, min_steps, workers);
    if (!noise) return base::Fail(std::move(noise.error()));
    for (Sample& s : *noise) world->push_back(std::move(s));
    return world;
  };
}

std::function<base::Result<std::vector<Sample>>(int64_t epoch)> WithStartsTargets(
    std::function<base::Result<std::vector<Sample>>(int64_t epoch)> images, const Shape& shape,
    std::vector<float> params, int workers) {
  return [=](int64_t epoch) -> base::Result<std::vector<Sample>> {
    auto drawn = images(epoch);
    if (!drawn) return drawn;
    auto start = Predict(shape, params, *drawn, workers);
    if (!start) return base::Fail(std::move(start.error()));
    for (size_t k = 0; k < drawn->size(); k++) (*drawn)[k].targets = std::move(start->p[k]);
    return drawn;
  };
}

namespace {

// The highest probability of LT or ST that p gives.
float targetScore(const nn::Meta& meta, const std::vector<float>& p) {
  float top = 0;
  for (size_t o = 0; o < meta.Outputs.size(); o++) {
    if (meta.Outputs[o] == "LT" || meta.Outputs[o] == "ST") top = std::max(top, p[o]);
  }
  return top;
}

}  // namespace

base::Result<std::vector<Sample>> HardestNoise(const nn::Model& start, int64_t pool, int64_t keep,
                                               const std::vector<int>& index, int64_t min_steps,
                                               int workers) {
  std::vector<std::pair<float, Sample>> kept;
  const size_t most = static_cast<size_t>(std::max<int64_t>(keep, 0));
  auto hardestFirst = [](const auto& a, const auto& b) { return a.first > b.first; };
  for (int64_t first = 0; first < pool; first += kNoiseGuardPart) {
    auto drawn = SyntheticSamples(kRehearsalNoiseSeed, static_cast<uint64_t>(first),
                                  std::min(kNoiseGuardPart, pool - first), NoiseSetOptions(),
                                  index, min_steps, workers);
    if (!drawn) return base::Fail(std::move(drawn.error()));
    auto scores = PredictModel(start, *drawn, workers);
    if (!scores) return base::Fail(std::move(scores.error()));
    for (size_t k = 0; k < drawn->size(); k++) {
      kept.emplace_back(targetScore(start.meta(), scores->p[k]), std::move((*drawn)[k]));
    }
    // Stable, so that equal scores keep the set's order.
    std::stable_sort(kept.begin(), kept.end(), hardestFirst);
    if (kept.size() > most) kept.resize(most);
  }
  std::vector<Sample> out;
  for (auto& [score, sample] : kept) out.push_back(std::move(sample));
  return out;
}

std::function<base::Result<std::vector<Sample>>(int64_t epoch)> WithFixedImages(
    std::function<base::Result<std::vector<Sample>>(int64_t epoch)> images,
    std::shared_ptr<const std::vector<Sample>> fixed, int64_t count) {
  const size_t n = std::min(fixed->size(), static_cast<size_t>(std::max<int64_t>(count, 0)));
  return [=](int64_t epoch) -> base::Result<std::vector<Sample>> {
    auto drawn = images(epoch);
    if (!drawn) return drawn;
    drawn->insert(drawn->end(), fixed->begin(), fixed->begin() + static_cast<std::ptrdiff_t>(n));
    return drawn;
  };
}

base::Status HasBothKinds(const nn::Meta& meta, const std::vector<Sample>& samples) {
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    size_t positives = 0;
    for (const Sample& sample : samples) positives += sample.targets[i] > 0.5f ? 1 : 0;
    if (positives == 0 || positives == samples.size()) {
      return base::Fail("all " + std::to_string(samples.size()) + " training images are " +
                        (positives == 0 ? "negative" : "positive") + " for " + meta.Outputs[i] +
                        "; each output needs images of both kinds");
    }
  }
  return {};
}

}  // namespace train
