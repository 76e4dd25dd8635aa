/*
 * Moves float parameters in place, while the averages and step count, kept between calls, stay in
 * double and 64-bit integer form.
 */
#include "train/adam.h"

#include <cmath>

namespace train {

Adam::Adam(size_t size, AdamConfig config) : config_(config), m_(size, 0.0), v_(size, 0.0) {}

void Adam::Step(std::span<float> params, std::span<const float> grad) {
  steps_++;
  // Counting first makes steps_ 1 here: c1 is then 0.1 by default, not a zero divisor, and m = 0.1
  // * g corrects back to g.
  const double c1 = 1.0 - std::pow(config_.beta1, static_cast<double>(steps_));
  const double c2 = 1.0 - std::pow(config_.beta2, static_cast<double>(steps_));
  const double b1 = config_.beta1;
  const double b2 = config_.beta2;
  for (size_t i = 0; i < params.size(); i++) {
    const double g = grad[i];
    m_[i] = b1 * m_[i] + (1.0 - b1) * g;
    v_[i] = b2 * v_[i] + (1.0 - b2) * g * g;
    const double step = config_.lr * (m_[i] / c1) / (std::sqrt(v_[i] / c2) + config_.eps);
    params[i] = static_cast<float>(params[i] - step);
  }
}

}  // namespace train
