#include "nn/stream.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "nn/kernels.h"
#include "nn/max.h"
#include "nn/plan.h"

namespace nn {
namespace {

// Consecutive rows [first, first + count), each `stride` floats, channels
// innermost (plan.h).
struct Window {
  AlignedVector<float> buffer;
  int64_t stride = 0;
  int64_t first = 0, count = 0;

  void layout(int64_t row_stride, int64_t capacity, int64_t first_row) {
    stride = row_stride;
    const size_t need = static_cast<size_t>(capacity * stride);
    if (buffer.size() < need) buffer.resize(need);
    first = first_row;
    count = 0;
  }
  float* row(int64_t t) { return buffer.data() + (t - first) * stride; }
  float* end() { return row(first + count); }

  void dropBefore(int64_t t) {
    const int64_t k = std::min(t - first, count);
    if (k <= 0) return;
    // An empty buffer's data() may be null, which memmove may not see even
    // for zero bytes.
    const size_t bytes = static_cast<size_t>((count - k) * stride) * sizeof(float);
    if (bytes > 0) {
      float* p = buffer.data();
      std::memmove(p, p + k * stride, bytes);
    }
    first += k;
    count -= k;
  }
  void appendZeroRow() {
    std::fill_n(end(), stride, 0.0f);
    count++;
  }
};

// One convolution layer's input and how far its output has got.
struct Stage {
  Window in;
  int64_t image_rows = 0;  // input rows of the whole image
  int64_t need = 0;        // output rows that pooling uses: whole windows only
  int64_t next = 0;        // the next output row to compute
  int64_t band = 0;        // output rows computed together, a multiple of PoolT
  bool complete = false;   // every input row is in, and the zero row below
  bool finished = false;
};

struct Workspace {
  std::vector<Stage> stages;
  Window dense;
  AlignedVector<float> band;  // one band of convolution output
  std::vector<float> maxima;
  AlignedVector<float> step_values;  // one dense step's values, for Explain
};

// Workspaces grown to the largest model shape they have run and then
// reused. Each call borrows one for itself, so nothing shared is written
// while classifying. A pool rather than thread_local: with MinGW's threads a
// thread_local object's destructor runs after its storage is gone, which
// corrupts the heap when a worker thread ends.
class WorkspacePool {
 public:
  std::unique_ptr<Workspace> Take() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return std::make_unique<Workspace>();
    std::unique_ptr<Workspace> w = std::move(free_.back());
    free_.pop_back();
    return w;
  }
  // Called from a destructor, so it never throws: a workspace the list has
  // no room for is freed instead.
  void Give(std::unique_ptr<Workspace> w) noexcept {
    std::lock_guard lock(mu_);
    try {
      free_.push_back(std::move(w));
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<Workspace>> free_;
};

WorkspacePool pool;

// Borrowed for one call and given back however the call ends.
struct Borrowed {
  std::unique_ptr<Workspace> w = pool.Take();
  ~Borrowed() { pool.Give(std::move(w)); }
};

// The taps outside the input skipped one by one, for weights with which
// zero padding would not be exact; row-wise as conv3x3, over one band.
void skipConv(const conv& layer, const LayerPlan& lp, Window& in, int64_t first_row,
              int64_t rows, int64_t image_rows, float* out) {
  const int64_t channels = lp.in_channels, bins = lp.bins;
  const int64_t in_stride = lp.channel_stride, out_stride = lp.out_stride;
  for (int64_t o = 0; o < lp.out_channels; o++) {
    float* yo = out + o;
    for (int64_t q = 0; q < rows * bins; q++) yo[q * out_stride] = 0.0f;
    for (int64_t c = 0; c < channels; c++) {
      for (int64_t ky = 0; ky < 3; ky++) {
        for (int64_t kx = 0; kx < 3; kx++) {
          const float wt = layer.w[static_cast<size_t>(((o * channels + c) * 3 + ky) * 3 + kx)];
          const int64_t f0 = std::max<int64_t>(0, 1 - kx);
          const int64_t f1 = std::min<int64_t>(bins, bins + 1 - kx);
          for (int64_t r = 0; r < rows; r++) {
            const int64_t tt = first_row + r + ky - 1;
            if (tt < 0 || tt >= image_rows) continue;
            const float* xr = in.row(tt) + in_stride + c;  // bin 0
            float* yr = yo + r * bins * out_stride;
            for (int64_t f = f0; f < f1; f++) {
              yr[f * out_stride] = xr[(f + kx - 1) * in_stride] * wt + yr[f * out_stride];
            }
          }
        }
      }
    }
    const float bias = layer.b[static_cast<size_t>(o)];
    for (int64_t q = 0; q < rows * bins; q++) {
      yo[q * out_stride] = max(yo[q * out_stride] + bias, 0.0f);
    }
  }
}

// Round-to-nearest for the length of a call, the caller's mode restored
// after it: the zero padding and the zero terms that the kernels leave out
// (kernels.h, skip_zeros) change no bit only in that mode (rounding towards
// -inf makes +0 + -0 a -0). On x86-64 the vector unit's own mode, which
// the kernels use and fegetround may not report.
class NearestRounding {
 public:
#if defined(__x86_64__)
  NearestRounding() : saved_(__builtin_ia32_stmxcsr()) {
    if (saved_ & kRounding) __builtin_ia32_ldmxcsr(saved_ & ~kRounding);
  }
  ~NearestRounding() {
    if (saved_ & kRounding) __builtin_ia32_ldmxcsr(saved_);
  }

 private:
  static constexpr unsigned kRounding = 0x6000;
  const unsigned saved_;
#else
  NearestRounding() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~NearestRounding() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }

 private:
  const int saved_;
#endif
};

struct Pass {
  const Weights& weights;
  const Plan& plan;
  const KernelSet& kernels;
  Workspace& w;
  int64_t layers;
  std::vector<int64_t>* winners;  // null but for Explain

  Window& out(int64_t s) { return s + 1 < layers ? w.stages[s + 1].in : w.dense; }

  void band(int64_t s, int64_t rows) {
    Stage& st = w.stages[s];
    const LayerPlan& lp = plan.layers[s];
    // Zero padding, and leaving zero channels out, with finite weights
    // only (Plan::all_finite) and in round-to-nearest (NearestRounding).
    if (plan.all_finite) {
      kernels.conv({st.in.row(st.next), lp.row_stride, lp.channel_stride, lp.in_channels, lp.bins,
                    rows, lp.weights.data(), lp.biases.data(), lp.out_blocks, w.band.data(),
                    lp.out_stride, /*skip_zeros=*/true});
    } else {
      skipConv(weights.convs[static_cast<size_t>(s)], lp, st.in, st.next, rows, st.image_rows,
               w.band.data());
    }
    Window& o = out(s);
    kernels.pool({w.band.data(), lp.out_stride, lp.bins, rows, lp.pool_t, lp.pool_f,
                  lp.pooled_bins, o.end(), o.stride});
    o.count += rows / lp.pool_t;
  }

  DenseJob denseJob(int64_t first, int64_t rows, float* maxima) {
    return {w.dense.row(first), w.dense.stride, plan.dense_channel_stride, plan.dense_channels,
            plan.dense_bins, rows, plan.dense_weights.data(), plan.dense_biases.data(),
            plan.padded_hidden, maxima, plan.dense_finite};
  }

  void dense() {
    Window& d = w.dense;
    if (d.count == 0) return;
    if (winners) {
      denseOneByOne();
    } else {
      kernels.dense(denseJob(d.first, d.count, w.maxima.data()));
    }
    d.first += d.count;
    d.count = 0;
  }

  // The dense layer a row at a time, each row's ReLU values alone (their
  // maximum with -inf is themselves), folded into the maxima exactly as the
  // kernel folds them, row after row, noting where each maximum was reached:
  // the first step holding its final value, or the first not-a-number one.
  void denseOneByOne() {
    Window& d = w.dense;
    float* values = w.step_values.data();
    for (int64_t t = d.first; t < d.first + d.count; t++) {
      std::fill_n(values, plan.padded_hidden, -std::numeric_limits<float>::infinity());
      kernels.dense(denseJob(t, 1, values));
      for (int64_t j = 0; j < plan.hidden; j++) {
        const float v = values[j];
        float& h = w.maxima[static_cast<size_t>(j)];
        if (v > h) {
          (*winners)[static_cast<size_t>(j)] = t;
          h = v;
        } else if (v != v) {
          if (h == h) (*winners)[static_cast<size_t>(j)] = t;
          h = v;
        }
      }
    }
  }

  // Runs every band of layer s whose input rows are all in, passing each
  // band's pooled rows on at once.
  void drain(int64_t s) {
    if (s == layers) return dense();
    Stage& st = w.stages[static_cast<size_t>(s)];
    while (st.next < st.need && std::min(st.next + st.band, st.need) < st.in.first + st.in.count) {
      if (s + 1 < layers) out(s).dropBefore(w.stages[s + 1].next - 1);
      const int64_t rows = std::min(st.band, st.need - st.next);
      band(s, rows);
      st.next += rows;
      drain(s + 1);
    }
    st.in.dropBefore(st.next - 1);
    if (st.complete && st.next == st.need && !st.finished) {
      st.finished = true;
      if (s + 1 < layers) {
        Stage& nx = w.stages[s + 1];
        nx.in.dropBefore(nx.next - 1);
        nx.in.appendZeroRow();  // the row below the last one
        nx.complete = true;
        drain(s + 1);
      }
    }
  }
};

// Sizes that stop at INT64_MAX instead of overflowing.
int64_t add(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}
int64_t mul(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

}  // namespace

int64_t WorkspaceBytes(const StreamLayout& layout) {
  int64_t floats = add(mul(layout.dense_rows, layout.dense_stride), layout.band_floats);
  floats = add(floats, mul(layout.padded_hidden, 2));  // the maxima and the result
  int64_t bytes = 0;
  for (const StageLayout& st : layout.stages) {
    floats = add(floats, mul(st.capacity, st.stride));
    bytes = add(bytes, static_cast<int64_t>(sizeof(Stage) + sizeof(LayerPlan)));
  }
  return add(bytes, mul(floats, static_cast<int64_t>(sizeof(float))));
}

std::vector<float> StreamHidden(const Model& model, std::span<const uint8_t> pixels,
                                int64_t steps, std::vector<int64_t>* winners) {
  const Weights& weights = model.weights();
  const Plan& plan = model.plan();
  const StreamLayout& layout = plan.stream;
  const int64_t layers = static_cast<int64_t>(plan.layers.size());
  const int64_t bins = weights.meta.Bins;
  Borrowed lease;
  Workspace& w = *lease.w;

  w.stages.resize(static_cast<size_t>(layers));
  int64_t rows = steps;
  for (int64_t s = 0; s < layers; s++) {
    const LayerPlan& lp = plan.layers[s];
    const StageLayout& sl = layout.stages[static_cast<size_t>(s)];
    Stage& st = w.stages[s];
    st.band = sl.band;
    st.image_rows = rows;
    st.need = rows / lp.pool_t * lp.pool_t;
    st.next = 0;
    st.complete = st.finished = false;
    st.in.layout(sl.stride, sl.capacity, -1);
    st.in.appendZeroRow();  // the row above the first one
    rows /= lp.pool_t;
  }
  w.dense.layout(layout.dense_stride, layout.dense_rows, 0);
  if (w.band.size() < static_cast<size_t>(layout.band_floats)) {
    w.band.resize(static_cast<size_t>(layout.band_floats));
  }
  w.maxima.assign(static_cast<size_t>(plan.padded_hidden), -std::numeric_limits<float>::infinity());
  if (winners) {
    winners->assign(static_cast<size_t>(plan.hidden), 0);
    w.step_values.resize(static_cast<size_t>(plan.padded_hidden));
  }

  const NearestRounding nearest;
  Pass run{weights, plan, ActiveKernels(), w, layers, winners};
  Window& in = layers > 0 ? w.stages[0].in : w.dense;
  for (int64_t t = 0; t < steps; t += layout.chunk) {
    if (layers > 0) in.dropBefore(w.stages[0].next - 1);
    const int64_t n = std::min(layout.chunk, steps - t);
    for (int64_t r = 0; r < n; r++) {
      run.kernels.scale(pixels.data() + (t + r) * bins, bins, weights.meta.Scale, in.end(),
                        in.stride);
      in.count++;
    }
    run.drain(0);
  }
  if (layers > 0) {
    in.dropBefore(w.stages[0].next - 1);
    in.appendZeroRow();
    w.stages[0].complete = true;
    run.drain(0);
  }
  w.maxima.resize(static_cast<size_t>(plan.hidden));
  return std::vector<float>(w.maxima.begin(), w.maxima.end());
}

}  // namespace nn
