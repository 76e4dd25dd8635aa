// A large set of clear synthetic noise, of every family and with the
// confusable rain, tones and clicks among it, on which a new model may put
// no more noise in LT, ST or Both than the model it started from. Noise in
// a target is the costly mistake, and it is too rare (a few in 10 000 clear
// noise images) for the hundred or so noise rows of a review to show.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "nn/model.h"

namespace train {

inline constexpr uint64_t kNoiseGuardSeed = 7003;
inline constexpr double kNoiseGuardConfusable = 0.5;
inline constexpr double kNoiseGuardMinSnrDb = 12.0;
inline constexpr double kNoiseGuardMaxSnrDb = 30.0;
// Images drawn and held at once: the set is scored a part at a time and
// only the probabilities are kept.
inline constexpr int64_t kNoiseGuardPart = 2000;

// Both models' probabilities on the set's clear images (SNR of at least
// kClearDb), one entry per image.
struct NoiseScores {
  std::vector<double> snr_db;
  std::vector<std::vector<float>> start, next;  // per image, per output
};

// Images 0 ... count - 1 of the noise set, those of at least min_steps
// steps, scored by both models. Fails when no worker thread can be started.
base::Result<NoiseScores> ScoreNoiseSet(const nn::Model& start, const nn::Model& next,
                                        int64_t count, const std::vector<int>& index,
                                        int64_t min_steps, int workers);

}  // namespace train
