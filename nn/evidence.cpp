#include "nn/evidence.h"

#include <algorithm>
#include <utility>

#include "nn/forward.h"
#include "nn/stream.h"

namespace nn {
namespace {

// Dense step t traced back to the input, layer by layer from the last: a
// pooled row i comes from rows i x PoolT .. i x PoolT + PoolT - 1 of the
// convolution, and a convolution row from its input rows one either side,
// those that exist: rows_in holds each layer's input rows.
void trace(const std::vector<conv>& convs, const std::vector<int64_t>& rows_in, int64_t t,
           StepSpan* pooled, StepSpan* field) {
  StepSpan core{t, t}, reach{t, t};
  for (size_t l = convs.size(); l-- > 0;) {
    const int64_t pool_t = convs[l].meta.PoolT;
    core = {core.first * pool_t, core.last * pool_t + pool_t - 1};
    reach = {std::max<int64_t>(0, reach.first * pool_t - 1),
             std::min(rows_in[l] - 1, reach.last * pool_t + pool_t)};
  }
  *pooled = core;
  *field = reach;
}

}  // namespace

base::Result<Evidence> Explain(const Model& model, std::span<const uint8_t> pixels,
                               int64_t steps) {
  if (auto ok = CheckSize(model, pixels.size(), steps); !ok) return base::Fail(ok.error());
  std::vector<int64_t> winners;
  const std::vector<float> h = StreamHidden(model, pixels, steps, &winners);

  const Weights& weights = model.weights();
  std::vector<int64_t> rows_in;
  int64_t rows = steps;
  for (const conv& c : weights.convs) {
    rows_in.push_back(rows);
    rows /= c.meta.PoolT;
  }
  Evidence e;
  e.dense_steps = rows;
  for (size_t u = 0; u < h.size(); u++) {
    HiddenWinner w;
    w.value = h[u];
    w.step = winners[u];
    trace(weights.convs, rows_in, w.step, &w.pooled, &w.field);
    e.hidden.push_back(w);
  }
  const size_t outputs = weights.meta.Outputs.size();
  for (size_t o = 0; o < outputs; o++) {
    for (size_t u = 0; u < h.size(); u++) {
      e.contributions.push_back(h[u] * weights.hw[o * h.size() + u]);
    }
    e.logits.push_back(Logit(model, h, o));
    e.probabilities.push_back(Logistic(e.logits.back()));
  }
  return e;
}

}  // namespace nn
