/*
 * Runs the network forward and back over zero-bordered rows with channels innermost, leaving the
 * convolutions and most of the dense layer to kernels. The constructor turns the flat parameters
 * into a forward plan and a second weight layout for the way back. Forward fills the trace layer
 * by layer and records where each pooled and hidden maximum came from. Backward must follow on
 * that same trace, as it sends gradients along those records and reads the stored rows. It adds
 * its results to the caller's buffer in the parameters' own order, so the kernels' layouts stay
 * inside the trace.
 */
#include "train/packed_network.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nn/kernels.h"
#include "train/backward_kernels.h"

namespace train {
namespace {

// Rows as nn/plan.h lays them out, with a zero row above and below as well:
// channel c of step t, bin f at ((t + 1) * (bins + 2) + f + 1) * stride + c.
inline int64_t at(int64_t t, int64_t f, int64_t c, int64_t bins, int64_t stride) {
  // With 63 bins and stride 16, step 0, bin 0, channel 0 lies at (1 * 65 + 0 + 1) * 16 = 1056,
  // after one whole zero row and one zero bin.
  return ((t + 1) * (bins + 2) + f + 1) * stride + c;
}
// 4 steps of 63 bins at stride 16 take 6 * 65 * 16 = 6240 floats, borders included.
inline size_t paddedSize(int64_t steps, int64_t bins, int64_t stride) {
  return static_cast<size_t>((steps + 2) * (bins + 2) * stride);
}

}  // namespace

PackedNetwork::PackedNetwork(const Shape& shape, std::span<const float> params)
    : shape_(&shape), params_(params) {
  for (float v : params) exact_ &= std::isfinite(v);
  nn::Meta meta;
  meta.Scale = shape.scale;
  meta.Bins = shape.bins;
  meta.Convs = shape.convs;
  meta.Hidden = shape.hidden;
  // Only the number of outputs is set here; their names stay empty.
  meta.Outputs.resize(static_cast<size_t>(shape.outputs));
  plan_ = nn::MakePlan(ToWeights(meta, shape, params), nn::LayOutStream(shape.bins, shape.convs, shape.hidden));
  back_.resize(shape.convs.size());
  // Starts at 1: layer 0's input is the image, which needs no gradient, so back_[0] stays empty
  // and must not be used.
  for (size_t l = 1; l < shape.convs.size(); l++) {
    const nn::ConvMeta& c = shape.convs[l];
    const int64_t stride = plan_.layers[l].channel_stride;
    const float* w = params.data() + shape.w[l].offset;
    back_[l].assign(static_cast<size_t>(c.Out * 9 * stride), 0.0f);
    for (int64_t o = 0; o < c.Out; o++) {
      for (int64_t ch = 0; ch < c.In; ch++) {
        for (int64_t tap = 0; tap < 9; tap++) {
          // Moves the channel innermost. With 5 inputs and stride 8, output 1, channel 2, tap 4
          // goes from (1 * 5 + 2) * 9 + 4 = 67 to (1 * 9 + 4) * 8 + 2 = 106.
          back_[l][static_cast<size_t>((o * 9 + tap) * stride + ch)] = w[(o * c.In + ch) * 9 + tap];
        }
      }
    }
  }
}

void Forward(const PackedNetwork& net, std::span<const float> x, int64_t steps, PackedTrace* tr) {
  const Shape& shape = net.shape();
  const nn::Plan& plan = net.plan();
  const nn::KernelSet& kernels = nn::ActiveKernels();
  const size_t L = shape.convs.size();
  tr->in.resize(L + 1);
  tr->act.resize(L);
  tr->arg.resize(L);
  tr->steps.assign(L + 1, 0);
  int64_t T_ = steps, F = shape.bins;
  // assign, not resize: the trace is reused, and an earlier image's values could otherwise be left
  // in the border.
  tr->in[0].assign(paddedSize(T_, F, 1), 0.0f);
  for (int64_t t = 0; t < T_; t++) {
    std::copy_n(x.data() + t * F, F, tr->in[0].data() + at(t, 0, 0, F, 1));
  }
  for (size_t l = 0; l < L; l++) {
    const nn::LayerPlan& lp = plan.layers[l];
    const int64_t os = lp.out_stride;
    tr->steps[l] = T_;
    nn::AlignedVector<float>& act = tr->act[l];
    act.resize(static_cast<size_t>(T_ * F * os));
    // The pointer skips the zero row above, so it starts at step 0's row, on that row's left
    // border bin.
    kernels.conv({tr->in[l].data() + lp.row_stride, lp.row_stride, lp.channel_stride, lp.in_channels,
                  lp.bins, T_, lp.weights.data(), lp.biases.data(), lp.out_blocks, act.data(), os});
    // Division drops the remainder: 37 steps pooled by 2 give 18, so step 36 reaches no later
    // layer and gets no gradient from one.
    const int64_t pt = lp.pool_t, pf = lp.pool_f, T2 = T_ / pt, F2 = F / pf;
    nn::AlignedVector<float>& next = tr->in[l + 1];
    next.assign(paddedSize(T2, F2, os), 0.0f);
    std::vector<int64_t>& arg = tr->arg[l];
    // An empty arg is how Backward recognises an unpooled layer, so a reused trace must not keep
    // old entries.
    arg.clear();
    if (pt == 1 && pf == 1) {
      for (int64_t t = 0; t < T_; t++) {
        // Copies all os channels, the padding ones too, in one run per step; the border keeps the
        // zeros from assign.
        std::copy_n(act.data() + t * F * os, F * os, next.data() + at(t, 0, 0, F, os));
      }
    } else {
      // The first of equal candidates wins, time outer and frequency inner,
      // as in Forward<float>; arg holds where the gradient goes.
      const int64_t out = lp.out_channels;
      arg.resize(static_cast<size_t>(T2 * F2 * out));
      size_t n = 0;
      for (int64_t i = 0; i < T2; i++) {
        for (int64_t j = 0; j < F2; j++) {
          for (int64_t c = 0; c < out; c++, n++) {
            float m = -std::numeric_limits<float>::infinity();
            // Starts at the window's first candidate, so arg holds a valid index even when no
            // comparison below succeeds.
            int64_t where = at(i * pt, j * pf, c, F, os);
            for (int64_t a = 0; a < pt; a++) {
              for (int64_t b = 0; b < pf; b++) {
                const float v = act[static_cast<size_t>(((i * pt + a) * F + j * pf + b) * os + c)];
                if (v > m) {
                  m = v;
                  where = at(i * pt + a, j * pf + b, c, F, os);
                }
              }
            }
            // Only the real channels are written; those from out to os - 1 keep the zeros from
            // assign.
            next[static_cast<size_t>(at(i, j, c, F2, os))] = m;
            arg[n] = where;
          }
        }
      }
    }
    T_ = T2;
    F = F2;
  }
  tr->steps[L] = T_;

  // The dense layer a step at a time, so that each unit knows the step of
  // its maximum.
  const int64_t H = shape.hidden;
  tr->h.assign(static_cast<size_t>(H), -std::numeric_limits<float>::infinity());
  tr->harg.assign(static_cast<size_t>(H), 0);
  tr->values.resize(static_cast<size_t>(plan.padded_hidden));
  for (int64_t t = 0; t < T_; t++) {
    // Cleared for every step, so that no value of an earlier step can pass for this one's.
    std::fill(tr->values.begin(), tr->values.end(), -std::numeric_limits<float>::infinity());
    kernels.dense({tr->in[L].data() + (t + 1) * plan.dense_row_stride, plan.dense_row_stride,
                   plan.dense_channel_stride, plan.dense_channels, plan.dense_bins, 1,
                   plan.dense_weights.data(), plan.dense_biases.data(), plan.padded_hidden,
                   tr->values.data()});
    for (int64_t j = 0; j < H; j++) {
      const float r = tr->values[static_cast<size_t>(j)];
      // Strictly greater, so the earliest of equal steps keeps the maximum and receives the
      // gradient.
      if (r > tr->h[static_cast<size_t>(j)]) {
        tr->h[static_cast<size_t>(j)] = r;
        tr->harg[static_cast<size_t>(j)] = t;
      }
    }
  }
  tr->logits = Logits<float>(shape, net.params(), tr->h);
}

// Works from the output back: the output layer, the dense layer, then the convolutions from last
// to first. On entry to each layer dx holds the gradient at that layer's output rows, in[l + 1].
void Backward(const PackedNetwork& net, PackedTrace* tr, std::span<const float> target,
              std::span<float> grad, double focal) {
  const Shape& shape = net.shape();
  const nn::Plan& plan = net.plan();
  const BackwardKernels& kernels = ActiveBackwardKernels();
  const float* p = net.params().data();
  float* g = grad.data();
  const size_t L = shape.convs.size();
  const int64_t H = shape.hidden;
  const std::vector<float> dh = OutputBackward<float>(shape, net.params(), tr->h, tr->logits, target, grad, focal);

  // Dense layer: each unit's gradient goes to the step of its maximum, and
  // only when that maximum came through the ReLU (above 0).
  {
    const int64_t channels = plan.dense_channels, F = plan.dense_bins, cs = plan.dense_channel_stride;
    const int64_t feat = shape.feat;
    const nn::AlignedVector<float>& top = tr->in[L];
    tr->dx.assign(top.size(), 0.0f);
    for (int64_t j = 0; j < H; j++) {
      // Written as a negation so that a not-a-number is skipped as well.
      if (!(tr->h[static_cast<size_t>(j)] > 0.0f)) continue;
      const float de = dh[static_cast<size_t>(j)];
      const int64_t t = tr->harg[static_cast<size_t>(j)];
      g[shape.db.offset + static_cast<size_t>(j)] += de;
      float* gwj = g + shape.dw.offset + static_cast<size_t>(j * feat);
      const float* wj = p + shape.dw.offset + j * feat;
      for (int64_t c = 0; c < channels; c++) {
        for (int64_t f = 0; f < F; f++) {
          const size_t i = static_cast<size_t>(at(t, f, c, F, cs));
          // The dense weights run bin by bin within a channel, the rows channel by channel within
          // a bin, hence two indices: channel 2, bin 3 of 7 is weight 17.
          gwj[c * F + f] += de * top[i];
          tr->dx[i] += de * wj[c * F + f];
        }
      }
    }
  }

  for (size_t l = L; l-- > 0;) {
    const nn::LayerPlan& lp = plan.layers[l];
    const int64_t steps = tr->steps[l], F = lp.bins, os = lp.out_stride;
    const int64_t out = lp.out_channels;
    // dz: the gradient at the convolution's output before ReLU.
    const nn::AlignedVector<float>& next = tr->in[l + 1];
    // The gradient made for in[l + 1] becomes the input here, and its old buffer is free to be
    // refilled for in[l] without a new allocation.
    std::swap(tr->dx, tr->dx_next);
    const nn::AlignedVector<float>& dnext = tr->dx_next;
    tr->dz.assign(paddedSize(steps, F, os), 0.0f);
    if (tr->arg[l].empty()) {
      // Unpooled: the next layer's rows are these, padding and all.
      for (size_t i = 0; i < next.size(); i++) {
        // The border is zero in next, so it fails the test and dz keeps a zero border too.
        if (next[i] > 0.0f) tr->dz[i] = dnext[i];
      }
    } else {
      const int64_t T2 = steps / lp.pool_t, F2 = lp.pooled_bins;
      const std::vector<int64_t>& arg = tr->arg[l];
      size_t n = 0;
      for (int64_t i = 0; i < T2; i++) {
        for (int64_t j = 0; j < F2; j++) {
          for (int64_t c = 0; c < out; c++, n++) {
            // Windows do not overlap, so an entry of dz is written at most once. Adding 0.0f turns
            // a -0 into +0, as a sum begun at +0 would give; a plain copy could differ in the sign
            // bit.
            const size_t k = static_cast<size_t>(at(i, j, c, F2, os));
            // The pooled value is its maximum's own: positive exactly when
            // that output came through the ReLU.
            if (next[k] > 0.0f) tr->dz[static_cast<size_t>(arg[n])] = 0.0f + dnext[k];
          }
        }
      }
    }

    // Each bias's sum over steps then bins, from +0, as Backward<float>'s.
    float* gb = g + shape.b[l].offset;
    // Summed apart and added to gb once: float addition is not associative, so adding each term
    // straight to gb could round differently when grad already holds values.
    tr->sums.assign(static_cast<size_t>(os), 0.0f);
    for (int64_t t = 0; t < steps; t++) {
      for (int64_t f = 0; f < F; f++) {
        const float* d = tr->dz.data() + at(t, f, 0, F, os);
        for (int64_t o = 0; o < os; o++) tr->sums[static_cast<size_t>(o)] += d[o];
      }
    }
    // Stops at the real outputs; the padding lanes summed above have no bias.
    for (int64_t o = 0; o < out; o++) gb[o] += tr->sums[static_cast<size_t>(o)];

    const int64_t in = lp.in_channels, cs = lp.channel_stride;
    tr->sums.resize(static_cast<size_t>(in * 9 * os));
    kernels.weight_sums(tr->in[l].data(), cs, in, tr->dz.data(), os, steps, F, tr->sums.data());
    float* gw = g + shape.w[l].offset;
    for (int64_t o = 0; o < out; o++) {
      for (int64_t c = 0; c < in; c++) {
        for (int64_t tap = 0; tap < 9; tap++) {
          // Turns the kernel's [c][tap][o] order back into the parameters' [o][c][tap].
          gw[(o * in + c) * 9 + tap] += tr->sums[static_cast<size_t>((c * 9 + tap) * os + o)];
        }
      }
    }

    if (l > 0) {
      tr->dx.assign(paddedSize(steps, F, cs), 0.0f);
      kernels.input_gradient(net.backWeights(l).data(), cs, tr->dz.data(), os, out, steps, F, tr->dx.data());
    }
  }
}

}  // namespace train
