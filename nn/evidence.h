// Where the network found its evidence in one image. The dense layer takes,
// for each hidden unit, a maximum over time, so the time step that won it
// and what the unit then adds to each output's logit are exact by-products
// of the forward pass. Explain computes them with Forward's own arithmetic,
// so its probabilities are Forward's, bit for bit. Like Forward it only
// reads the model: any number of threads may call it at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"
#include "nn/model.h"

namespace nn {

// Input time steps first .. last, both included.
struct StepSpan {
  int64_t first = 0;
  int64_t last = 0;
};

// One hidden unit's maximum over time and where it was reached.
struct HiddenWinner {
  float value = 0;  // the maximum, the unit's input to the output layer
  // The dense layer's time step that reached it: the first step holding the
  // final value, or, when the maximum is not a number, the first step that
  // was not a number.
  int64_t step = 0;
  StepSpan pooled;  // the input steps pooled into that step: tpool of them
  // Every input step that can change that step's value: the pooled steps
  // widened by each layer's 3 x 3 kernel, within the image.
  StepSpan field;
};

struct Evidence {
  std::vector<float> probabilities;  // as Forward gives them
  std::vector<float> logits;         // one per output, before the logistic
  int64_t dense_steps = 0;           // time steps that reach the dense layer
  std::vector<HiddenWinner> hidden;  // one per hidden unit
  // Output o, hidden unit u at o x Hidden + u: value(u) x hw(o x Hidden + u),
  // the product the logit adds. The logit of o is hb(o) plus its
  // contributions added in unit order, each sum rounded on its own.
  std::vector<float> contributions;

  float Contribution(size_t output, size_t unit) const {
    return contributions[output * hidden.size() + unit];
  }
};

// Fails as Forward does: "forward: %d pixels for %d steps × %d bins (min %d
// steps)".
base::Result<Evidence> Explain(const Model& model, std::span<const uint8_t> pixels,
                               int64_t steps);

}  // namespace nn
