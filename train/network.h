// The network as the trainer sees it: every parameter in one flat array (in
// the weights file's order), a forward pass that keeps what the backward pass
// needs, and the backward pass itself. In float the forward pass computes
// exactly what nn::Model::Forward computes, operation for operation; the
// double build exists for checking gradients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "nn/model.h"

namespace train {

struct Slice {
  size_t offset = 0;
  size_t size = 0;
};

// Where each array sits in the flat parameter vector.
struct Shape {
  float scale = 0;
  int64_t bins = 0;
  std::vector<nn::ConvMeta> convs;
  int64_t hidden = 0;
  int64_t outputs = 0;
  int64_t feat = 0;   // features per time step entering the dense layer
  int64_t tpool = 1;  // fewest time steps an input may have
  std::vector<Slice> w, b;  // per layer
  Slice dw, db, hw, hb;
  size_t size = 0;  // all parameters
};

// Refuses headers that cannot be trained: no bins, a layer that does not
// follow its predecessor, pooling below 1, no bins left, no hidden units or
// no outputs. Messages start with "template: ".
base::Result<Shape> ShapeOf(const nn::Meta& meta);

// He initialisation (normal, variance 2 / fan-in) from the seed; biases 0.
std::vector<float> HeInit(const Shape& shape, uint64_t seed);

// The weights for meta with the parameters; meta must be the one shape came from.
nn::Weights ToWeights(const nn::Meta& meta, const Shape& shape, std::span<const float> params);

// What one forward pass leaves for the backward pass.
template <class T>
struct Trace {
  std::vector<std::vector<T>> in;     // per layer its input; in[L] enters the dense layer
  std::vector<std::vector<T>> act;    // per layer its convolution output after ReLU
  std::vector<std::vector<int32_t>> arg;  // per layer, per pooled value: its index in act
  std::vector<int64_t> steps, bins;   // per layer the input's T and F; then the dense layer's
  std::vector<T> h;                   // hidden maxima over time
  std::vector<int64_t> harg;          // per hidden unit the step of its maximum
  std::vector<T> logits;
};

// Pixels divided by the scale, as the first layer sees them.
template <class T>
std::vector<T> Scaled(const Shape& shape, std::span<const uint8_t> pixels);

// Runs the network on x (steps x bins values, steps >= tpool). Fills trace.
template <class T>
void Forward(const Shape& shape, std::span<const T> params, std::vector<T> x, int64_t steps,
             Trace<T>* trace);

// The output layer on the hidden maxima h: hb(i) then h(j) hw(i, j) in j order.
template <class T>
std::vector<T> Logits(const Shape& shape, std::span<const T> params, std::span<const T> h);

// The output layer's part of Backward: adds the gradients of hw and hb at
// logits to grad and returns d loss / d h.
template <class T>
std::vector<T> OutputBackward(const Shape& shape, std::span<const T> params, std::span<const T> h,
                              std::span<const T> logits, std::span<const float> target,
                              std::span<T> grad, double focal);

// The output probabilities of the logits, as nn::Model::Forward gives them.
template <class T>
std::vector<float> Probabilities(std::span<const T> logits);

// Binary cross-entropy of the logits against the targets (0 or 1), averaged
// over the outputs; stable for logits of any size. With focal = g > 0 each
// output's term is weighted by (1 - q)^g, q the probability given to its
// target, so that outputs already well predicted weigh less (a focal loss).
template <class T>
T Loss(std::span<const T> logits, std::span<const float> target, double focal = 0);

// Adds the gradient of Loss (with the same focal) at trace to grad
// (shape.size values). Where a maximum has several equal candidates the
// gradient goes to the first.
template <class T>
void Backward(const Shape& shape, std::span<const T> params, const Trace<T>& trace,
              std::span<const float> target, std::span<T> grad, double focal = 0);

}  // namespace train
