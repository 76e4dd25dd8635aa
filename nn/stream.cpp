#include "nn/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "nn/kernels.h"
#include "nn/layers.h"
#include "nn/plan.h"

namespace nn {
namespace {

// Consecutive rows [first, first + count), each `S` floats, channels
// innermost (plan.h).
struct window {
  aligned_vector<float> buf;
  int64_t S = 0, cap = 0;
  int64_t first = 0, count = 0;

  void layout(int64_t stride, int64_t rows, int64_t first_row) {
    S = stride;
    cap = rows;
    const size_t need = static_cast<size_t>(cap * S);
    if (buf.size() < need) buf.resize(need);
    first = first_row;
    count = 0;
  }
  float* row(int64_t t) { return buf.data() + (t - first) * S; }
  float* end() { return row(first + count); }

  void dropBefore(int64_t t) {
    const int64_t k = std::min(t - first, count);
    if (k <= 0) return;
    float* p = buf.data();
    std::memmove(p, p + k * S, static_cast<size_t>((count - k) * S) * sizeof(float));
    first += k;
    count -= k;
  }
  void appendZeroRow() {
    std::fill_n(end(), S, 0.0f);
    count++;
  }
};

// One convolution layer's input and how far its output has got.
struct stage {
  window in;
  int64_t T = 0;     // input rows of the whole image
  int64_t need = 0;  // output rows that pooling uses: whole windows only
  int64_t next = 0;  // the next output row to compute
  int64_t band = 0;  // output rows computed together, a multiple of PoolT
  bool complete = false;  // every input row is in, and the zero row below
  bool finished = false;
};

struct workspace {
  std::vector<stage> stages;
  window dense;
  aligned_vector<float> y;  // one band of convolution output
  std::vector<float> h;
  aligned_vector<float> step_values;  // one dense step's values, for Explain
};

// Workspaces grown to the largest model shape they have run and then
// reused. Each call borrows one for itself, so nothing shared is written
// while classifying. A pool rather than thread_local: with MinGW's threads a
// thread_local object's destructor runs after its storage is gone, which
// corrupts the heap when a worker thread ends.
class workspaces {
 public:
  std::unique_ptr<workspace> take() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return std::make_unique<workspace>();
    std::unique_ptr<workspace> w = std::move(free_.back());
    free_.pop_back();
    return w;
  }
  void give(std::unique_ptr<workspace> w) {
    std::lock_guard lock(mu_);
    free_.push_back(std::move(w));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<workspace>> free_;
};

workspaces pool;

// Borrowed for one call and given back however the call ends.
struct borrowed {
  std::unique_ptr<workspace> w = pool.take();
  ~borrowed() { pool.give(std::move(w)); }
};

constexpr int64_t kBandPositions = 96;

// Sums and products of sizes that stop at INT64_MAX instead of overflowing:
// the layout below is also worked out for shapes that Load goes on to refuse.
int64_t add(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}
int64_t mul(int64_t a, int64_t b) {
  int64_t r;
  return __builtin_mul_overflow(a, b, &r) ? INT64_MAX : r;
}

// About a hundred positions per band: enough to amortise the calls, few
// enough to keep the band's input in the first-level cache; a multiple of
// six, the convolution kernel's block, where one is near.
int64_t bandRows(int64_t pool_t, int64_t bins) {
  const int64_t per = mul(pool_t, std::max<int64_t>(1, bins));
  const int64_t k = std::max<int64_t>(1, kBandPositions / per + (kBandPositions % per != 0));
  for (int64_t kk = k; kk < k + 6; kk++) {
    if (mul(kk, per) % 6 == 0) return mul(kk, pool_t);
  }
  return mul(k, pool_t);
}

// How many rows of which stride each layer of the stream keeps, from the
// shape alone: the one account of a call's memory, used both to lay out the
// workspace and to bound it at load.
struct stageLayout {
  int64_t band = 0;      // output rows computed together, a multiple of PoolT
  int64_t capacity = 0;  // input rows held: a band's, its halo and what arrives
  int64_t stride = 0;    // floats per input row
};
struct streamLayout {
  std::vector<stageLayout> stages;
  int64_t chunk = 0;         // pixel rows scaled at once
  int64_t dense_rows = 0;    // rows that reach the dense layer at once
  int64_t dense_stride = 0;  // floats per row there
  int64_t band_floats = 0;   // the largest band of convolution output
  int64_t hidden_floats = 0; // Hidden rounded up to kDenseBlock
};

int64_t roundUp(int64_t n, int64_t block) { return mul(n / block + (n % block != 0), block); }

streamLayout layOut(int64_t bins, std::span<const ConvMeta> convs, int64_t hidden) {
  streamLayout out;
  int64_t f = std::max<int64_t>(0, bins), channel_stride = 1;
  // Rows that arrive at once at each layer: a chunk of pixel rows at the
  // first, one pooled band after that.
  out.chunk = convs.empty() ? 16 : bandRows(convs[0].PoolT, f);
  int64_t arrive = out.chunk;
  for (const ConvMeta& c : convs) {
    stageLayout st;
    st.band = bandRows(c.PoolT, f);
    st.capacity = add(add(st.band, arrive), add(c.PoolT, 4));
    st.stride = mul(add(f, 2), channel_stride);
    const int64_t out_stride = roundUp(std::max<int64_t>(0, c.Out), kConvBlock);
    out.band_floats = std::max(out.band_floats, mul(mul(st.band, f), out_stride));
    out.stages.push_back(st);
    arrive = st.band / c.PoolT;
    f /= c.PoolF;
    channel_stride = out_stride;
  }
  out.dense_rows = arrive;
  out.dense_stride = mul(add(f, 2), channel_stride);
  out.hidden_floats = roundUp(std::max<int64_t>(0, hidden), kDenseBlock);
  return out;
}

// The taps outside the input skipped one by one, for weights with which
// zero padding would not be exact; row-wise as conv3x3, over one band.
void skipConv(const conv& layer, const layer_plan& lp, window& in, int64_t t0, int64_t n,
              int64_t T, float* y) {
  const int64_t C = lp.C, F = lp.F, CS = lp.CS, Y = lp.Y;
  for (int64_t o = 0; o < lp.O; o++) {
    float* yo = y + o;
    for (int64_t q = 0; q < n * F; q++) yo[q * Y] = 0.0f;
    for (int64_t c = 0; c < C; c++) {
      for (int64_t ky = 0; ky < 3; ky++) {
        for (int64_t kx = 0; kx < 3; kx++) {
          const float wt = layer.w[static_cast<size_t>(((o * C + c) * 3 + ky) * 3 + kx)];
          const int64_t f0 = std::max<int64_t>(0, 1 - kx);
          const int64_t f1 = std::min<int64_t>(F, F + 1 - kx);
          for (int64_t r = 0; r < n; r++) {
            const int64_t tt = t0 + r + ky - 1;
            if (tt < 0 || tt >= T) continue;
            const float* xr = in.row(tt) + CS + c;  // bin 0
            float* yr = yo + r * F * Y;
            for (int64_t f = f0; f < f1; f++) {
              yr[f * Y] = xr[(f + kx - 1) * CS] * wt + yr[f * Y];
            }
          }
        }
      }
    }
    const float bias = layer.b[static_cast<size_t>(o)];
    for (int64_t q = 0; q < n * F; q++) yo[q * Y] = max(yo[q * Y] + bias, 0.0f);
  }
}

struct pass {
  const Model& model;
  const plan& p;
  const kernel_set& k;
  workspace& w;
  int64_t L;
  std::vector<int64_t>* winners;  // null but for Explain

  window& out(int64_t s) { return s + 1 < L ? w.stages[s + 1].in : w.dense; }

  void band(int64_t s, int64_t n) {
    stage& st = w.stages[s];
    const layer_plan& lp = p.layers[s];
    if (p.finite) {
      k.conv({st.in.row(st.next), lp.S, lp.CS, lp.C, lp.F, n, lp.w.data(), lp.b.data(),
              lp.oblocks, w.y.data(), lp.Y});
    } else {
      skipConv(model.convs[static_cast<size_t>(s)], lp, st.in, st.next, n, st.T, w.y.data());
    }
    window& o = out(s);
    k.pool({w.y.data(), lp.Y, lp.F, n, lp.PT, lp.PF, lp.F2, o.end(), o.S});
    o.count += n / lp.PT;
  }

  void dense() {
    window& d = w.dense;
    if (d.count == 0) return;
    if (winners) {
      denseOneByOne();
    } else {
      k.dense({d.row(d.first), d.S, p.CS, p.C, p.F, d.count, p.dwT.data(), p.db.data(), p.hpad,
               w.h.data()});
    }
    d.first += d.count;
    d.count = 0;
  }

  // The dense layer a row at a time, each row's ReLU values alone (their
  // maximum with -inf is themselves), folded into the maxima exactly as the
  // kernel folds them, row after row, noting where each maximum was reached:
  // the first step holding its final value, or the first not-a-number one.
  void denseOneByOne() {
    window& d = w.dense;
    float* step_values = w.step_values.data();
    for (int64_t t = d.first; t < d.first + d.count; t++) {
      std::fill_n(step_values, p.hpad, -std::numeric_limits<float>::infinity());
      k.dense({d.row(t), d.S, p.CS, p.C, p.F, 1, p.dwT.data(), p.db.data(), p.hpad, step_values});
      for (int64_t j = 0; j < p.hidden; j++) {
        const float v = step_values[j];
        float& h = w.h[static_cast<size_t>(j)];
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
    if (s == L) return dense();
    stage& st = w.stages[static_cast<size_t>(s)];
    while (st.next < st.need && std::min(st.next + st.band, st.need) < st.in.first + st.in.count) {
      if (s + 1 < L) out(s).dropBefore(w.stages[s + 1].next - 1);
      const int64_t n = std::min(st.band, st.need - st.next);
      band(s, n);
      st.next += n;
      drain(s + 1);
    }
    st.in.dropBefore(st.next - 1);
    if (st.complete && st.next == st.need && !st.finished) {
      st.finished = true;
      if (s + 1 < L) {
        stage& nx = w.stages[s + 1];
        nx.in.dropBefore(nx.next - 1);
        nx.in.appendZeroRow();  // the row below the last one
        nx.complete = true;
        drain(s + 1);
      }
    }
  }
};

}  // namespace

int64_t WorkspaceBytes(int64_t bins, std::span<const ConvMeta> convs, int64_t hidden) {
  const streamLayout lay = layOut(bins, convs, hidden);
  int64_t floats = add(mul(lay.dense_rows, lay.dense_stride), lay.band_floats);
  floats = add(floats, mul(lay.hidden_floats, 2));  // the maxima and the result
  int64_t bytes = 0;
  for (const stageLayout& st : lay.stages) {
    floats = add(floats, mul(st.capacity, st.stride));
    bytes = add(bytes, static_cast<int64_t>(sizeof(stage) + sizeof(layer_plan)));
  }
  return add(bytes, mul(floats, static_cast<int64_t>(sizeof(float))));
}

std::vector<float> streamHidden(const Model& model, std::span<const uint8_t> pixels,
                                int64_t steps, std::vector<int64_t>* winners) {
  const plan* p = &model.plan.get(model);
  std::unique_ptr<plan> fresh;
  if (!madeFrom(*p, model)) {  // arrays replaced since: plan this call alone
    fresh = makePlan(model);
    p = fresh.get();
  }
  const int64_t L = static_cast<int64_t>(p->layers.size());
  const int64_t bins = model.meta.Bins;
  borrowed lease;
  workspace& w = *lease.w;

  std::vector<ConvMeta> convs;
  for (const conv& c : model.convs) convs.push_back(c.meta);
  const streamLayout lay = layOut(bins, convs, model.meta.Hidden);
  w.stages.resize(static_cast<size_t>(L));
  int64_t T = steps;
  for (int64_t s = 0; s < L; s++) {
    const layer_plan& lp = p->layers[s];
    const stageLayout& sl = lay.stages[static_cast<size_t>(s)];
    stage& st = w.stages[s];
    st.band = sl.band;
    st.T = T;
    st.need = T / lp.PT * lp.PT;
    st.next = 0;
    st.complete = st.finished = false;
    st.in.layout(sl.stride, sl.capacity, -1);
    st.in.appendZeroRow();  // the row above the first one
    T /= lp.PT;
  }
  w.dense.layout(lay.dense_stride, lay.dense_rows, 0);
  if (w.y.size() < static_cast<size_t>(lay.band_floats)) w.y.resize(static_cast<size_t>(lay.band_floats));
  w.h.assign(static_cast<size_t>(p->hpad), -std::numeric_limits<float>::infinity());
  if (winners) {
    winners->assign(static_cast<size_t>(p->hidden), 0);
    w.step_values.resize(static_cast<size_t>(p->hpad));
  }

  pass run{model, *p, activeKernels(), w, L, winners};
  window& in = L > 0 ? w.stages[0].in : w.dense;
  for (int64_t t = 0; t < steps; t += lay.chunk) {
    if (L > 0) in.dropBefore(w.stages[0].next - 1);
    const int64_t n = std::min(lay.chunk, steps - t);
    for (int64_t r = 0; r < n; r++) {
      run.k.scale(pixels.data() + (t + r) * bins, bins, model.meta.Scale, in.end(), in.S);
      in.count++;
    }
    run.drain(0);
  }
  if (L > 0) {
    in.dropBefore(w.stages[0].next - 1);
    in.appendZeroRow();
    w.stages[0].complete = true;
    run.drain(0);
  }
  w.h.resize(static_cast<size_t>(p->hidden));
  return std::vector<float>(w.h.begin(), w.h.end());
}

}  // namespace nn
