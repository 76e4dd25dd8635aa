// Adam: per-parameter steps scaled by running averages of the gradient and
// of its square, with the usual bias correction.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace train {

struct AdamConfig {
  double lr = 1e-3;
  double beta1 = 0.9;
  double beta2 = 0.999;
  double eps = 1e-8;
};

// Everything a run of steps has built up, so that a stopped run can go on.
struct AdamState {
  int64_t steps = 0;
  std::vector<double> m, v;
};

class Adam {
 public:
  Adam(size_t size, AdamConfig config);

  // One step of params against grad (both of the size given above).
  void Step(std::span<float> params, std::span<const float> grad);

  // The learning rate of the following steps.
  void SetRate(double lr) { config_.lr = lr; }

  AdamState State() const { return {steps_, m_, v_}; }
  // state must be of the size given above.
  void Restore(AdamState state) {
    steps_ = state.steps;
    m_ = std::move(state.m);
    v_ = std::move(state.v);
  }

 private:
  AdamConfig config_;
  std::vector<double> m_, v_;
  int64_t steps_ = 0;
};

}  // namespace train
