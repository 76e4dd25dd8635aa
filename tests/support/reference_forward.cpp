#include "tests/support/reference_forward.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace testing_support {
namespace {

// Deliberately not shared with the library's max.
float refMax(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<float>::quiet_NaN();
  if (a == 0 && b == 0) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

struct act {
  std::vector<float> v;
  int64_t C, T, F;
  float at(int64_t c, int64_t t, int64_t f) const { return v[(c * T + t) * F + f]; }
};

act refConv(const act& x, const nn::conv& layer) {
  const int64_t out = layer.meta.Out;
  act y{std::vector<float>(out * x.T * x.F), out, x.T, x.F};
  for (int64_t o = 0; o < out; o++) {
    for (int64_t t = 0; t < x.T; t++) {
      for (int64_t f = 0; f < x.F; f++) {
        float s = 0.0f;
        for (int64_t c = 0; c < x.C; c++) {
          for (int64_t ky = 0; ky < 3; ky++) {
            for (int64_t kx = 0; kx < 3; kx++) {
              const int64_t tt = t + ky - 1;
              const int64_t ff = f + kx - 1;
              if (tt < 0 || tt >= x.T || ff < 0 || ff >= x.F) continue;
              const float w = layer.w[((o * x.C + c) * 3 + ky) * 3 + kx];
              s = x.at(c, tt, ff) * w + s;
            }
          }
        }
        s = s + layer.b[o];
        y.v[(o * y.T + t) * y.F + f] = refMax(s, 0.0f);
      }
    }
  }
  return y;
}

act refPool(const act& x, int64_t pt, int64_t pf) {
  act y{{}, x.C, x.T / pt, x.F / pf};
  y.v.resize(y.C * y.T * y.F);
  for (int64_t c = 0; c < y.C; c++) {
    for (int64_t i = 0; i < y.T; i++) {
      for (int64_t j = 0; j < y.F; j++) {
        float m = -std::numeric_limits<float>::infinity();
        for (int64_t a = 0; a < pt; a++) {
          for (int64_t b = 0; b < pf; b++) m = refMax(m, x.at(c, i * pt + a, j * pf + b));
        }
        y.v[(c * y.T + i) * y.F + j] = m;
      }
    }
  }
  return y;
}

}  // namespace

ReferenceResult ReferenceForward(const nn::Model& compiled, std::span<const uint8_t> pixels,
                                 int64_t steps) {
  const nn::Weights& model = compiled.weights();
  ReferenceResult r;
  act x{{}, 1, steps, model.meta.Bins};
  for (uint8_t px : pixels) x.v.push_back(static_cast<float>(px) / model.meta.Scale);
  for (const nn::conv& layer : model.convs) {
    x = refPool(refConv(x, layer), layer.meta.PoolT, layer.meta.PoolF);
    r.layers.push_back(x.v);
  }

  const int64_t hidden = model.meta.Hidden;
  const int64_t feat = x.C * x.F;
  r.hidden.assign(hidden, -std::numeric_limits<float>::infinity());
  for (int64_t t = 0; t < x.T; t++) {
    std::vector<float> v(feat);
    for (int64_t c = 0; c < x.C; c++) {
      for (int64_t f = 0; f < x.F; f++) v[c * x.F + f] = x.at(c, t, f);
    }
    std::vector<float>& at_t = r.dense.emplace_back(hidden);
    for (int64_t j = 0; j < hidden; j++) {
      float e = model.db[j];
      for (int64_t k = 0; k < feat; k++) e = e + v[k] * model.dw[j * feat + k];
      at_t[j] = refMax(e, 0.0f);
      r.hidden[j] = refMax(r.hidden[j], at_t[j]);
    }
  }

  for (size_t i = 0; i < model.meta.Outputs.size(); i++) {
    float e = model.hb[i];
    for (int64_t j = 0; j < hidden; j++) e = e + r.hidden[j] * model.hw[i * hidden + j];
    const double d = static_cast<double>(e);
    r.p.push_back(static_cast<float>(1.0 / (std::exp(-d) + 1.0)));
  }
  return r;
}

bool SameFloat(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  uint32_t ua, ub;
  std::memcpy(&ua, &a, sizeof a);
  std::memcpy(&ub, &b, sizeof b);
  return ua == ub;
}

}  // namespace testing_support
