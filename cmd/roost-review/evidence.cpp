#include "cmd/roost-review/evidence.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "nn/layers.h"

namespace review {
namespace {

// The dense units' ReLU values at every pooled position: Hidden x positions,
// each summed as the forward pass sums it (bias, then feature k in order).
struct DenseValues {
  std::vector<float> values;  // j * positions + t
  int64_t positions = 0;
};

DenseValues denseValues(const nn::Model& model, std::span<const uint8_t> pixels, int64_t steps) {
  const int64_t bins = model.meta.Bins;
  std::vector<float> x(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) x[i] = static_cast<float>(pixels[i]) / model.meta.Scale;
  int64_t channels = 1, T = steps, F = bins;
  for (const nn::conv& layer : model.convs) {
    std::vector<float> y = nn::conv3x3(x, channels, T, F, layer.meta, layer.w, layer.b);
    nn::pooled p = nn::maxpool(std::move(y), layer.meta.Out, T, F, layer.meta.PoolT, layer.meta.PoolF);
    x = std::move(p.y);
    channels = layer.meta.Out;
    T = p.T;
    F = p.F;
  }
  const int64_t hidden = model.meta.Hidden;
  const int64_t feat = channels * F;
  DenseValues d;
  d.positions = T;
  d.values.resize(static_cast<size_t>(hidden * T));
  for (int64_t j = 0; j < hidden; ++j) {
    for (int64_t t = 0; t < T; ++t) {
      float e = model.db[j];
      for (int64_t c = 0; c < channels; ++c) {
        for (int64_t f = 0; f < F; ++f) {
          e = e + x[(c * T + t) * F + f] * model.dw[j * feat + c * F + f];
        }
      }
      d.values[j * T + t] = nn::max(e, 0.0f);
    }
  }
  return d;
}

}  // namespace

base::Result<Evidence> FindEvidence(const nn::Model& model, std::span<const uint8_t> pixels,
                                    int64_t steps, int most) {
  auto p = model.Forward(pixels, steps);
  if (!p) return base::Fail(p.error());
  auto hidden = nn::forwardHidden(model, pixels, steps);
  if (!hidden) return base::Fail(hidden.error());
  const DenseValues dense = denseValues(model, pixels, steps);

  Evidence evidence;
  evidence.p = std::move(*p);
  evidence.span = model.tpool;
  const int64_t units = static_cast<int64_t>(hidden->size());
  // The position whose value is the unit's maximum, bit for bit.
  std::vector<int64_t> winner(static_cast<size_t>(units), -1);
  for (int64_t j = 0; j < units; ++j) {
    const float h = (*hidden)[j];
    if (!std::isfinite(h)) continue;
    for (int64_t t = 0; t < dense.positions; ++t) {
      if (std::bit_cast<uint32_t>(dense.values[j * dense.positions + t]) == std::bit_cast<uint32_t>(h)) {
        winner[j] = t;
        break;
      }
    }
  }
  const size_t outputs = model.meta.Outputs.size();
  evidence.marks.resize(outputs);
  for (size_t i = 0; i < outputs; ++i) {
    std::map<int64_t, float> sums;
    for (int64_t j = 0; j < units; ++j) {
      if (winner[j] < 0) continue;
      sums[winner[j]] += (*hidden)[j] * model.hw[i * units + j];
    }
    std::vector<EvidenceMark>& marks = evidence.marks[i];
    for (const auto& [position, sum] : sums) {
      if (sum > 0) marks.push_back({position, sum});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const EvidenceMark& a, const EvidenceMark& b) {
      return a.contribution > b.contribution;
    });
    if (marks.size() > static_cast<size_t>(most)) marks.resize(static_cast<size_t>(most));
  }
  return evidence;
}

}  // namespace review
