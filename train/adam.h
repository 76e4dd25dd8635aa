// Adam: per-parameter steps scaled by running averages of the gradient and
// of its square, with the usual bias correction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace train {

struct AdamConfig {
  double lr = 1e-3;
  double beta1 = 0.9;
  double beta2 = 0.999;
  double eps = 1e-8;
};

class Adam {
 public:
  Adam(size_t size, AdamConfig config);

  // One step of params against grad (both of the size given above).
  void Step(std::span<float> params, std::span<const float> grad);

  // The learning rate of the following steps.
  void SetRate(double lr) { config_.lr = lr; }

 private:
  AdamConfig config_;
  std::vector<double> m_, v_;
  int64_t steps_ = 0;
};

}  // namespace train
