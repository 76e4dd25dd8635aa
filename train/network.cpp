/*
 * Lays a convolutional network's parameters out in one flat vector, runs the network and computes
 * its gradients. ShapeOf checks a header and fixes the offsets that the other functions index
 * with. Forward turns scaled pixels into logits and fills a Trace; Backward walks that trace from
 * the outputs down to the first layer, so it needs the shape and params that Forward had.
 * Gradients are added to grad, never assigned, so one array can sum several images and must start
 * at zero.
 */
#include "train/network.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "train/rng.h"

namespace train {
namespace {

std::string convText(const nn::ConvMeta& c) {
  return "{In:" + std::to_string(c.In) + " Out:" + std::to_string(c.Out) +
         " PoolT:" + std::to_string(c.PoolT) + " PoolF:" + std::to_string(c.PoolF) + "}";
}

// Hands out adjoining slices, so the order of the calls is the layout. A first layer with In 1 and
// Out 16 takes 144 weights at offset 0 and 16 biases at 144, and the next slice starts at 160.
Slice take(size_t* next, int64_t count) {
  Slice s{*next, static_cast<size_t>(count)};
  *next += s.size;
  return s;
}

template <class T>
T relu(T v) {
  return v > T(0) ? v : T(0);
}

// y = ReLU(conv(x) + b), the sums in the order input channel, kernel row,
// kernel column from +0 with the bias last: the order nn::conv3x3 uses.
template <class T>
void convForward(const T* x, int64_t channels, int64_t steps, int64_t bins,
                 const nn::ConvMeta& meta, const T* w, const T* b, std::vector<T>* out) {
  const int64_t plane = steps * bins;
  // The loops below add into out, so it has to be cleared even when a trace is reused.
  out->assign(static_cast<size_t>(meta.Out * plane), T(0));
  for (int64_t o = 0; o < meta.Out; o++) {
    T* yo = out->data() + o * plane;
    for (int64_t c = 0; c < channels; c++) {
      const T* xc = x + c * plane;
      for (int64_t ky = 0; ky < 3; ky++) {
        // Kernel row ky reads input row t + ky - 1. These bounds skip the rows that would fall
        // outside, which acts as zero padding and keeps the output as large as the input: ky = 0
        // starts at t = 1, and ky = 2 stops at steps - 1. The columns work the same way.
        const int64_t t0 = std::max<int64_t>(0, 1 - ky);
        const int64_t t1 = std::min<int64_t>(steps, steps + 1 - ky);
        for (int64_t kx = 0; kx < 3; kx++) {
          const int64_t f0 = std::max<int64_t>(0, 1 - kx);
          const int64_t f1 = std::min<int64_t>(bins, bins + 1 - kx);
          // Weights are ordered by output channel, input channel, kernel row and kernel column.
          // With one input channel, the centre weight of output 1 is ((1 * 1 + 0) * 3 + 1) * 3 + 1
          // = 13.
          const T wt = w[((o * channels + c) * 3 + ky) * 3 + kx];
          for (int64_t t = t0; t < t1; t++) {
            const T* xr = xc + (t + ky - 1) * bins;
            T* yr = yo + t * bins;
            for (int64_t f = f0; f < f1; f++) yr[f] = xr[f + kx - 1] * wt + yr[f];
          }
        }
      }
    }
    // The bias and the ReLU wait until every input channel has been summed into the plane.
    const T bias = b[o];
    for (int64_t i = 0; i < plane; i++) yo[i] = relu(yo[i] + bias);
  }
}

// Adds the gradients of one convolution layer, given dz, the gradient at its
// output before ReLU. dx (the input's gradient) may be null.
template <class T>
void convBackward(const T* x, int64_t channels, int64_t steps, int64_t bins,
                  const nn::ConvMeta& meta, const T* w, const T* dz, T* gw, T* gb, T* dx) {
  const int64_t plane = steps * bins;
  std::vector<T> lanes(static_cast<size_t>(bins));
  for (int64_t o = 0; o < meta.Out; o++) {
    const T* dzo = dz + o * plane;
    T sum = 0;
    for (int64_t i = 0; i < plane; i++) sum += dzo[i];
    // The bias is added at every position of the plane, so its gradient is the sum of dz over the
    // plane.
    gb[o] += sum;
    for (int64_t c = 0; c < channels; c++) {
      const T* xc = x + c * plane;
      T* dxc = dx ? dx + c * plane : nullptr;
      for (int64_t ky = 0; ky < 3; ky++) {
        // The same bounds as in convForward; a change to the padding must be made in both, or the
        // gradient no longer belongs to the forward pass.
        const int64_t t0 = std::max<int64_t>(0, 1 - ky);
        const int64_t t1 = std::min<int64_t>(steps, steps + 1 - ky);
        for (int64_t kx = 0; kx < 3; kx++) {
          const int64_t f0 = std::max<int64_t>(0, 1 - kx);
          const int64_t f1 = std::min<int64_t>(bins, bins + 1 - kx);
          const int64_t wi = ((o * channels + c) * 3 + ky) * 3 + kx;
          const T wt = w[wi];
          // Per-bin partial sums keep the inner loops free of a serial
          // reduction, so they vectorise without reassociating.
          T* __restrict lane = lanes.data();
          // The lanes belong to one weight only and start again from zero for the next.
          std::fill(lanes.begin(), lanes.end(), T(0));
          for (int64_t t = t0; t < t1; t++) {
            const T* __restrict xr = xc + (t + ky - 1) * bins;
            const T* __restrict dzr = dzo + t * bins;
            for (int64_t f = f0; f < f1; f++) lane[f] += xr[f + kx - 1] * dzr[f];
            if (dxc) {
              T* __restrict dxr = dxc + (t + ky - 1) * bins;
              // Each input cell gathers a share from every output cell it fed, hence the addition;
              // the caller must pass dx zeroed.
              for (int64_t f = f0; f < f1; f++) dxr[f + kx - 1] += wt * dzr[f];
            }
          }
          T s = 0;
          for (int64_t f = f0; f < f1; f++) s += lane[f];
          gw[wi] += s;
        }
      }
    }
  }
}

// Max pooling that remembers where each maximum came from; the first of
// equal candidates (time outer, frequency inner) wins.
template <class T>
void poolForward(const std::vector<T>& x, int64_t channels, int64_t steps, int64_t bins,
                 int64_t pt, int64_t pf, std::vector<T>* y, std::vector<int32_t>* arg) {
  // The division rounds down, so cells that do not fill a window are dropped: 63 bins pooled by 2
  // give 31, and the last bin is neither read nor given a gradient.
  const int64_t T2 = steps / pt;
  const int64_t F2 = bins / pf;
  y->resize(static_cast<size_t>(channels * T2 * F2));
  // One index per pooled value, counted over the whole of x and not within a channel. They are
  // stored as int32_t, so channels * steps * bins has to fit that type.
  arg->resize(y->size());
  size_t n = 0;
  for (int64_t c = 0; c < channels; c++) {
    for (int64_t i = 0; i < T2; i++) {
      for (int64_t j = 0; j < F2; j++) {
        T m = -std::numeric_limits<T>::infinity();
        // Starts at the window's first cell, so that the index is valid even if no value compares
        // greater than minus infinity.
        int64_t at = (c * steps + i * pt) * bins + j * pf;
        for (int64_t a = 0; a < pt; a++) {
          const int64_t row = (c * steps + i * pt + a) * bins + j * pf;
          for (int64_t bb = 0; bb < pf; bb++) {
            // The strict comparison is what lets the first of equal values win.
            if (x[static_cast<size_t>(row + bb)] > m) {
              m = x[static_cast<size_t>(row + bb)];
              at = row + bb;
            }
          }
        }
        (*y)[n] = m;
        (*arg)[n] = static_cast<int32_t>(at);
        n++;
      }
    }
  }
}

double sigmoid(double z) {
  // Each branch takes exp of a number that is at most 0, so it cannot overflow. For z = -1000, e
  // is 0 and so is the result.
  if (z >= 0) return 1.0 / (1.0 + std::exp(-z));
  const double e = std::exp(z);
  return e / (1.0 + e);
}

// -log q for one output, q the probability the logit z gives its target y
// (0 or 1); stable for logits of any size.
double crossEntropy(double z, double y) {
  // This is log(1 + exp(z)) - z * y rearranged so that exp never sees a positive number. With y =
  // 1, z = 0 gives log 2, about 0.693, and z = -100 gives about 100 where taking the log of a
  // rounded probability could give infinity.
  return std::max(z, 0.0) - z * y + std::log1p(std::exp(-std::abs(z)));
}

// d loss / d logit for one output. Cross-entropy gives p - y. The focal loss
// -(1 - q)^g log q gives s (1 - q)^g (g q log q - (1 - q)), with s = +1 for
// a target of 1 and -1 for 0.
double logitGradient(double z, double y, double focal) {
  if (focal <= 0) return sigmoid(z) - y;
  const double s = y > 0.5 ? 1.0 : -1.0;
  // 1 - sigmoid(z) equals sigmoid(-z), so flipping the sign gives the probability of a 0 target
  // without a subtraction that loses digits.
  const double q = sigmoid(s * z);
  // crossEntropy is -log q, which is why its term carries a minus. For z = 0, y = 1 and focal = 2,
  // q is 0.5 and the result is 0.25 * (-0.693 - 0.5), about -0.298, against -0.5 for plain
  // cross-entropy.
  return s * std::pow(1 - q, focal) * (-focal * q * crossEntropy(z, y) - (1 - q));
}

}  // namespace

base::Result<Shape> ShapeOf(const nn::Meta& meta) {
  Shape s;
  s.scale = meta.Scale;
  s.bins = meta.Bins;
  s.convs = meta.Convs;
  s.hidden = meta.Hidden;
  s.outputs = static_cast<int64_t>(meta.Outputs.size());
  if (s.bins <= 0) return base::Fail("template: bins " + std::to_string(s.bins) + ", want at least 1");
  size_t next = 0;
  // The image enters as a single channel, so the first layer must have In = 1.
  int64_t channels = 1;
  int64_t bins = s.bins;
  for (const nn::ConvMeta& c : meta.Convs) {
    if (c.In != channels || c.Out <= 0 || c.PoolT <= 0 || c.PoolF <= 0 || c.Out > 4096 ||
        c.PoolT > 64 || c.PoolF > 64) {
      return base::Fail("template: conv " + convText(c) + " does not follow " +
                        std::to_string(channels) + " channels");
    }
    // Rounds down as poolForward does, so that feat matches what Forward produces. Frequency pools
    // of 2, 2, 2 and 1 take 63 bins to 31, 15, 7 and 7; with 64 channels at the end, feat is 448.
    bins /= c.PoolF;
    if (bins == 0) return base::Fail("template: conv " + convText(c) + " leaves no bins");
    // An input shorter than the product of the time pools would have no step left for the dense
    // layer: with two pools of 2, 3 steps become 1 and then 0. Checking the limit inside the loop
    // also keeps the product from overflowing.
    s.tpool *= c.PoolT;
    if (s.tpool > 4096) return base::Fail("template: time pooling above 4096 steps");
    s.w.push_back(take(&next, c.In * c.Out * 9));
    s.b.push_back(take(&next, c.Out));
    channels = c.Out;
  }
  if (s.hidden <= 0 || s.hidden > 65536) return base::Fail("template: hidden " + std::to_string(s.hidden) + ", want 1 to 65536");
  if (s.outputs == 0) return base::Fail("template: no outputs");
  s.feat = channels * bins;
  // The dense weights hold one row of feat values per hidden unit, and the output weights below
  // one row of hidden values per output. Forward and Backward index them that way.
  s.dw = take(&next, s.feat * s.hidden);
  s.db = take(&next, s.hidden);
  s.hw = take(&next, s.outputs * s.hidden);
  s.hb = take(&next, s.outputs);
  s.size = next;
  return s;
}

std::vector<float> HeInit(const Shape& shape, uint64_t seed) {
  // One generator serves all the arrays in turn, so the order of the fill calls is part of what a
  // seed means; reordering them gives other starting weights.
  Rng rng(seed);
  std::vector<float> p(shape.size, 0.0f);
  auto fill = [&](Slice s, double fan_in, double gain) {
    // Keeps the variance of a sum of fan_in products from growing with fan_in. A layer with one
    // input channel has fan_in 9, so its weights are drawn with a deviation of sqrt(2 / 9), about
    // 0.47.
    const double sd = std::sqrt(gain / fan_in);
    for (size_t i = 0; i < s.size; i++) p[s.offset + i] = static_cast<float>(sd * rng.Normal());
  };
  for (size_t l = 0; l < shape.convs.size(); l++) {
    fill(shape.w[l], static_cast<double>(shape.convs[l].In * 9), 2.0);
  }
  fill(shape.dw, static_cast<double>(shape.feat), 2.0);
  fill(shape.hw, static_cast<double>(shape.hidden), 1.0);  // no ReLU follows
  return p;
}

nn::Weights ToWeights(const nn::Meta& meta, const Shape& shape, std::span<const float> params) {
  // Reads by the offsets in shape without checking them, so params must hold at least shape.size
  // values.
  auto copy = [&](Slice s) {
    return std::vector<float>(params.begin() + static_cast<std::ptrdiff_t>(s.offset),
                              params.begin() + static_cast<std::ptrdiff_t>(s.offset + s.size));
  };
  nn::Weights m;
  m.meta = meta;
  for (size_t l = 0; l < shape.convs.size(); l++) {
    m.convs.push_back(nn::conv{shape.convs[l], copy(shape.w[l]), copy(shape.b[l])});
  }
  m.dw = copy(shape.dw);
  m.db = copy(shape.db);
  m.hw = copy(shape.hw);
  m.hb = copy(shape.hb);
  m.feat = shape.feat;
  m.tpool = shape.tpool;
  return m;
}

template <class T>
std::vector<T> Scaled(const Shape& shape, std::span<const uint8_t> pixels) {
  std::vector<T> x(pixels.size());
  const T scale = static_cast<T>(shape.scale);
  for (size_t i = 0; i < pixels.size(); i++) x[i] = static_cast<T>(pixels[i]) / scale;
  return x;
}

template <class T>
void Forward(const Shape& shape, std::span<const T> params, std::vector<T> x, int64_t steps,
             Trace<T>* tr) {
  const size_t L = shape.convs.size();
  const T* p = params.data();
  tr->in.resize(L + 1);
  tr->act.resize(L);
  tr->arg.resize(L);
  tr->steps.assign(L + 1, 0);
  tr->bins.assign(L + 1, 0);
  int64_t channels = 1;
  int64_t T_ = steps;
  int64_t F = shape.bins;
  tr->in[0] = std::move(x);
  for (size_t l = 0; l < L; l++) {
    const nn::ConvMeta& c = shape.convs[l];
    // The size is recorded before pooling, because the backward convolution runs on the layer's
    // input size.
    tr->steps[l] = T_;
    tr->bins[l] = F;
    convForward(tr->in[l].data(), channels, T_, F, c, p + shape.w[l].offset,
                p + shape.b[l].offset, &tr->act[l]);
    if (c.PoolT == 1 && c.PoolF == 1) {
      // An empty arg tells Backward that the layer did not pool; a reused trace could still hold
      // old indices here.
      tr->arg[l].clear();
      tr->in[l + 1] = tr->act[l];
    } else {
      poolForward(tr->act[l], c.Out, T_, F, c.PoolT, c.PoolF, &tr->in[l + 1], &tr->arg[l]);
      T_ /= c.PoolT;
      F /= c.PoolF;
    }
    channels = c.Out;
  }
  tr->steps[L] = T_;
  tr->bins[L] = F;

  // Dense layer on every step, each unit keeping its largest ReLU value.
  const int64_t feat = shape.feat;
  const T* dw = p + shape.dw.offset;
  const T* db = p + shape.db.offset;
  const std::vector<T>& top = tr->in[L];
  // Starting below any ReLU value makes step 0 store its result even when that is 0. A unit that
  // never rises above 0 thus ends with h = 0 and harg = 0, and equal maxima keep the earliest
  // step.
  tr->h.assign(static_cast<size_t>(shape.hidden), -std::numeric_limits<T>::infinity());
  tr->harg.assign(static_cast<size_t>(shape.hidden), 0);
  std::vector<T> v(static_cast<size_t>(feat));
  for (int64_t t = 0; t < T_; t++) {
    for (int64_t c = 0; c < channels; c++) {
      // top is ordered by channel, step and bin. This gathers one step's values by channel and
      // then bin, the order of the columns in dw.
      for (int64_t f = 0; f < F; f++) v[static_cast<size_t>(c * F + f)] = top[static_cast<size_t>((c * T_ + t) * F + f)];
    }
    for (int64_t j = 0; j < shape.hidden; j++) {
      const T* wj = dw + j * feat;
      T e = db[j];
      for (int64_t k = 0; k < feat; k++) e = e + v[static_cast<size_t>(k)] * wj[k];
      const T r = relu(e);
      if (r > tr->h[static_cast<size_t>(j)]) {
        tr->h[static_cast<size_t>(j)] = r;
        tr->harg[static_cast<size_t>(j)] = t;
      }
    }
  }

  tr->logits = Logits<T>(shape, params, tr->h);
}

template <class T>
std::vector<T> Logits(const Shape& shape, std::span<const T> params, std::span<const T> h) {
  const T* hw = params.data() + shape.hw.offset;
  const T* hb = params.data() + shape.hb.offset;
  std::vector<T> logits(static_cast<size_t>(shape.outputs), T(0));
  for (int64_t i = 0; i < shape.outputs; i++) {
    T e = hb[i];
    for (int64_t j = 0; j < shape.hidden; j++) e = e + h[static_cast<size_t>(j)] * hw[i * shape.hidden + j];
    logits[static_cast<size_t>(i)] = e;
  }
  return logits;
}

template <class T>
std::vector<float> Probabilities(std::span<const T> logits) {
  std::vector<float> p(logits.size());
  for (size_t i = 0; i < p.size(); i++) {
    // A very negative logit makes exp infinite, and the quotient is then 0 as it should be.
    p[i] = static_cast<float>(1.0 / (std::exp(-static_cast<double>(logits[i])) + 1.0));
  }
  return p;
}

template <class T>
T Loss(std::span<const T> logits, std::span<const float> target, double focal) {
  double sum = 0;
  for (size_t i = 0; i < logits.size(); i++) {
    const double z = static_cast<double>(logits[i]);
    const double ce = crossEntropy(z, target[i]);
    // exp(-ce) recovers q, the probability given to the target. With q = 0.5 and focal = 2 the
    // term 0.693 is weighted by 0.25 and becomes about 0.173.
    sum += focal > 0 ? std::pow(1 - std::exp(-ce), focal) * ce : ce;
  }
  return static_cast<T>(sum / static_cast<double>(logits.size()));
}

template <class T>
std::vector<T> OutputBackward(const Shape& shape, std::span<const T> params, std::span<const T> h,
                              std::span<const T> logits, std::span<const float> target,
                              std::span<T> grad, double focal) {
  const int64_t H = shape.hidden;
  const double n_out = static_cast<double>(shape.outputs);
  T* g = grad.data();
  // The loss is the mean over the outputs, hence the division.
  std::vector<T> dh(static_cast<size_t>(H), T(0));
  const T* hw = params.data() + shape.hw.offset;
  for (int64_t i = 0; i < shape.outputs; i++) {
    const T dz = static_cast<T>(logitGradient(static_cast<double>(logits[static_cast<size_t>(i)]),
                                              target[static_cast<size_t>(i)], focal) /
                                n_out);
    g[shape.hb.offset + static_cast<size_t>(i)] += dz;
    for (int64_t j = 0; j < H; j++) {
      g[shape.hw.offset + static_cast<size_t>(i * H + j)] += dz * h[static_cast<size_t>(j)];
      // dh sums over all outputs, since each hidden maximum feeds every one of them.
      dh[static_cast<size_t>(j)] += dz * hw[i * H + j];
    }
  }
  return dh;
}

template <class T>
void Backward(const Shape& shape, std::span<const T> params, const Trace<T>& tr,
              std::span<const float> target, std::span<T> grad, double focal) {
  const size_t L = shape.convs.size();
  const T* p = params.data();
  T* g = grad.data();
  const int64_t H = shape.hidden;
  const std::vector<T> dh = OutputBackward<T>(shape, params, tr.h, tr.logits, target, grad, focal);

  // Dense layer: each unit's gradient goes to the step of its maximum, and
  // only when that maximum came through the ReLU (above 0).
  const int64_t channels = L ? shape.convs[L - 1].Out : 1;
  const int64_t T_ = tr.steps[L];
  const int64_t F = tr.bins[L];
  const int64_t feat = shape.feat;
  const T* dw = p + shape.dw.offset;
  const std::vector<T>& top = tr.in[L];
  std::vector<T> dx(top.size(), T(0));
  for (int64_t j = 0; j < H; j++) {
    // A unit whose maximum is 0 was cut off by the ReLU at every step, so its weights, its bias
    // and the layers below get nothing from it.
    if (!(tr.h[static_cast<size_t>(j)] > T(0))) continue;
    const T de = dh[static_cast<size_t>(j)];
    const int64_t t = tr.harg[static_cast<size_t>(j)];
    g[shape.db.offset + static_cast<size_t>(j)] += de;
    T* gwj = g + shape.dw.offset + static_cast<size_t>(j * feat);
    const T* wj = dw + j * feat;
    for (int64_t c = 0; c < channels; c++) {
      // Start of the row of channel c at step t in top; dx has the same layout and is filled at
      // the same places.
      const size_t at = static_cast<size_t>((c * T_ + t) * F);
      for (int64_t f = 0; f < F; f++) {
        gwj[c * F + f] += de * top[at + static_cast<size_t>(f)];
        dx[at + static_cast<size_t>(f)] += de * wj[c * F + f];
      }
    }
  }

  // l is unsigned, so it is tested before it is lowered; the body sees L - 1 down to 0, and a
  // network without convolutions skips the loop.
  for (size_t l = L; l-- > 0;) {
    const nn::ConvMeta& c = shape.convs[l];
    const std::vector<T>& act = tr.act[l];
    std::vector<T> dz;
    if (tr.arg[l].empty()) {
      // Without pooling the layer's output is the next one's input, cell for cell, so the gradient
      // is passed on as it is.
      dz = std::move(dx);
    } else {
      dz.assign(act.size(), T(0));
      const std::vector<int32_t>& arg = tr.arg[l];
      // Undoes the pooling: each gradient goes to the cell its maximum came from, while the cells
      // that lost or were dropped at the edge keep 0.
      for (size_t i = 0; i < arg.size(); i++) dz[static_cast<size_t>(arg[i])] += dx[i];
    }
    for (size_t i = 0; i < dz.size(); i++) {
      // act holds values after the ReLU, so a 0 there marks a cell that it cut off and that passes
      // no gradient back.
      if (!(act[i] > T(0))) dz[i] = T(0);
    }
    std::vector<T> dxin;
    // Nothing lies below the first layer, so the gradient of the pixels is not computed and
    // convBackward gets a null dx.
    if (l > 0) dxin.assign(tr.in[l].size(), T(0));
    convBackward(tr.in[l].data(), c.In, tr.steps[l], tr.bins[l], c, p + shape.w[l].offset,
                 dz.data(), g + shape.w[l].offset, g + shape.b[l].offset,
                 l > 0 ? dxin.data() : nullptr);
    // The gradient at this layer's input is the gradient at the pooled output of the layer before
    // it, which is what the next round expects in dx.
    dx = std::move(dxin);
  }
}

// The templates are defined in this file, so other files can link only to the types instantiated
// here. A changed signature has to be changed in this list too.
#define ROOST_TRAIN_INSTANTIATE(T)                                                          \
  template std::vector<T> Scaled<T>(const Shape&, std::span<const uint8_t>);               \
  template void Forward<T>(const Shape&, std::span<const T>, std::vector<T>, int64_t,      \
                           Trace<T>*);                                                     \
  template std::vector<T> Logits<T>(const Shape&, std::span<const T>, std::span<const T>);  \
  template std::vector<T> OutputBackward<T>(const Shape&, std::span<const T>, std::span<const T>, \
                                            std::span<const T>, std::span<const float>,     \
                                            std::span<T>, double);                         \
  template std::vector<float> Probabilities<T>(std::span<const T>);                        \
  template T Loss<T>(std::span<const T>, std::span<const float>, double);                  \
  template void Backward<T>(const Shape&, std::span<const T>, const Trace<T>&,             \
                            std::span<const float>, std::span<T>, double);

ROOST_TRAIN_INSTANTIATE(float)
ROOST_TRAIN_INSTANTIATE(double)

}  // namespace train
