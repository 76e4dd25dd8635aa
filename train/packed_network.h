// The training passes in float over rows laid out as roost's forward kernels
// lay them out (nn/plan.h: channels innermost, a zero border all round), so
// that the convolutions and the dense layer run on those kernels and the
// backward pass works on whole vectors of channels. Every value is computed
// with the same operations in the same order as Forward<float> and
// Backward<float> of network.h, so the two give the same bits; those stay
// as the plain statement of the arithmetic and for other precisions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nn/plan.h"
#include "train/network.h"

namespace train {

// The parameters repacked for one step, made once and then read by any
// number of threads at once. shape and params must outlive it and params
// must not change while it is used.
class PackedNetwork {
 public:
  PackedNetwork(const Shape& shape, std::span<const float> params);

  // False when some parameter is not finite. Zero padding stands in for the
  // taps outside the image only for finite weights, so the passes here are
  // exact only then: use those of network.h otherwise.
  bool exact() const { return exact_; }

  const Shape& shape() const { return *shape_; }
  std::span<const float> params() const { return params_; }
  const nn::Plan& plan() const { return plan_; }
  // Per layer its weights as [o][ky * 3 + kx][c], c up to the input's
  // channel stride (zeros past In), for the input's gradient.
  const nn::AlignedVector<float>& backWeights(size_t layer) const { return back_[layer]; }

 private:
  const Shape* shape_;
  std::span<const float> params_;
  bool exact_ = true;
  nn::Plan plan_;
  std::vector<nn::AlignedVector<float>> back_;
};

// What one forward pass leaves for the backward pass, and the room the
// backward pass works in. One per thread; reused from image to image.
struct PackedTrace {
  std::vector<nn::AlignedVector<float>> in;   // per layer its input rows; in[L] enters the dense layer
  std::vector<nn::AlignedVector<float>> act;  // per layer its convolution output after ReLU
  std::vector<std::vector<int64_t>> arg;      // per pooled layer, per pooled value: where its maximum was
  std::vector<int64_t> steps;                 // per layer the input's steps; then the dense layer's
  std::vector<float> h;                       // hidden maxima over time
  std::vector<int64_t> harg;                  // per hidden unit the step of its maximum
  std::vector<float> logits;
  std::vector<float> values;                  // one step's hidden values
  nn::AlignedVector<float> dz, dx, dx_next, sums;
};

// Runs the network on x (steps x bins values, steps >= tpool); net.exact().
void Forward(const PackedNetwork& net, std::span<const float> x, int64_t steps, PackedTrace* trace);

// Adds the gradient of Loss at trace to grad, as Backward<float> does.
void Backward(const PackedNetwork& net, PackedTrace* trace, std::span<const float> target,
              std::span<float> grad, double focal = 0);

}  // namespace train
