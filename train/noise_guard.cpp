/*
 * Draws synthetic noise from a fixed seed and runs two models on the same images, so that their
 * probabilities can be compared image by image. Each part is drawn, filtered, scored and released
 * before the next, which bounds the memory whatever the count.
 */
#include "train/noise_guard.h"

#include <algorithm>
#include <utility>

#include "synth/synth.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "train/rehearsal.h"

namespace train {
namespace {

synth::Options noiseOptions() {
  synth::Options options;
  options.mix = {0, 0, 0, 0, 1};
  options.min_snr_db = kNoiseGuardMinSnrDb;
  options.max_snr_db = kNoiseGuardMaxSnrDb;
  options.confusable = kNoiseGuardConfusable;
  return options;
}

}  // namespace

base::Result<NoiseScores> ScoreNoiseSet(const nn::Model& start, const nn::Model& next,
                                        int64_t count, const std::vector<int>& index,
                                        int64_t min_steps, int workers) {
  NoiseScores out;
  const synth::Options options = noiseOptions();
  for (int64_t first = 0; first < count; first += kNoiseGuardPart) {
    // The last part takes what remains: a count of 4500 gives parts of 2000, 2000 and 500.
    const int64_t n = std::min(kNoiseGuardPart, count - first);
    auto drawn = SyntheticSamples(kNoiseGuardSeed, static_cast<uint64_t>(first), n, options,
                                  index, min_steps, workers);
    if (!drawn) return base::Fail(std::move(drawn.error()));
    // The negated comparison also drops an SNR that is NaN. It must come before both predictions,
    // so that entry k means the same image in all three lists.
    std::erase_if(*drawn, [](const Sample& s) { return !(s.snr_db >= kClearDb); });
    auto a = PredictModel(start, *drawn, workers);
    if (!a) return base::Fail(std::move(a.error()));
    auto b = PredictModel(next, *drawn, workers);
    if (!b) return base::Fail(std::move(b.error()));
    for (size_t k = 0; k < drawn->size(); k++) {
      out.snr_db.push_back((*drawn)[k].snr_db);
      out.start.push_back(std::move(a->p[k]));
      out.next.push_back(std::move(b->p[k]));
    }
  }
  return out;
}

}  // namespace train
