#include "nn/plan.h"

#include <cmath>
#include <utility>

namespace nn {
namespace {

bool allFinite(const std::vector<float>& v) {
  bool ok = true;
  for (float x : v) ok &= std::isfinite(x);
  return ok;
}

layer_plan planLayer(const conv& layer, int64_t bins, int64_t cs) {
  layer_plan L;
  L.C = layer.meta.In;
  L.O = layer.meta.Out;
  L.PT = layer.meta.PoolT;
  L.PF = layer.meta.PoolF;
  L.F = bins;
  L.F2 = bins / L.PF;
  L.CS = cs;
  L.S = rowStride(bins, cs);
  L.oblocks = (L.O + kConvBlock - 1) / kConvBlock;
  L.Y = L.oblocks * kConvBlock;
  L.w.assign(static_cast<size_t>(L.oblocks * L.C * 9 * kConvBlock), 0.0f);
  L.b.assign(static_cast<size_t>(L.oblocks * kConvBlock), 0.0f);
  for (int64_t o = 0; o < L.O; o++) {
    const int64_t ob = o / kConvBlock, oi = o % kConvBlock;
    for (int64_t c = 0; c < L.C; c++) {
      for (int64_t tap = 0; tap < 9; tap++) {
        L.w[static_cast<size_t>(((ob * L.C + c) * 9 + tap) * kConvBlock + oi)] =
            layer.w[static_cast<size_t>((o * L.C + c) * 9 + tap)];
      }
    }
    L.b[static_cast<size_t>(o)] = layer.b[static_cast<size_t>(o)];
  }
  return L;
}

}  // namespace

std::unique_ptr<plan> makePlan(const Model& model) {
  auto p = std::make_unique<plan>();
  int64_t bins = model.meta.Bins;
  int64_t channels = 1, cs = 1;
  for (const conv& layer : model.convs) {
    p->finite &= allFinite(layer.w);
    p->layers.push_back(planLayer(layer, bins, cs));
    cs = p->layers.back().Y;
    p->sources.push_back({layer.w.data(), layer.w.size(), layer.b.data(), layer.meta});
    bins = p->layers.back().F2;
    channels = layer.meta.Out;
  }
  p->C = channels;
  p->F = bins;
  p->CS = cs;
  p->S = rowStride(bins, cs);
  p->hidden = model.meta.Hidden;
  p->hpad = (p->hidden + kDenseBlock - 1) / kDenseBlock * kDenseBlock;
  const int64_t feat = channels * bins;
  p->dwT.assign(static_cast<size_t>(feat * p->hpad), 0.0f);
  for (int64_t j = 0; j < p->hidden; j++) {
    for (int64_t k = 0; k < feat; k++) {
      p->dwT[static_cast<size_t>(k * p->hpad + j)] = model.dw[static_cast<size_t>(j * feat + k)];
    }
  }
  p->db.assign(static_cast<size_t>(p->hpad), 0.0f);
  for (int64_t j = 0; j < p->hidden; j++) p->db[static_cast<size_t>(j)] = model.db[static_cast<size_t>(j)];
  p->dw = model.dw.data();
  p->dwn = model.dw.size();
  p->dbp = model.db.data();
  p->bins = model.meta.Bins;
  return p;
}

bool madeFrom(const plan& p, const Model& model) {
  if (p.bins != model.meta.Bins || p.hidden != model.meta.Hidden || p.dw != model.dw.data() ||
      p.dwn != model.dw.size() || p.dbp != model.db.data() ||
      p.sources.size() != model.convs.size()) {
    return false;
  }
  for (size_t i = 0; i < p.sources.size(); i++) {
    const plan::source& s = p.sources[i];
    const conv& c = model.convs[i];
    if (s.w != c.w.data() || s.wn != c.w.size() || s.b != c.b.data() || s.meta.In != c.meta.In ||
        s.meta.Out != c.meta.Out || s.meta.PoolT != c.meta.PoolT || s.meta.PoolF != c.meta.PoolF) {
      return false;
    }
  }
  return true;
}

plan_slot& plan_slot::operator=(const plan_slot& other) {
  if (this != &other) delete plan_.exchange(nullptr);
  return *this;
}

plan_slot::plan_slot(plan_slot&& other) noexcept : plan_(other.plan_.exchange(nullptr)) {}

plan_slot& plan_slot::operator=(plan_slot&& other) noexcept {
  if (this != &other) delete plan_.exchange(other.plan_.exchange(nullptr));
  return *this;
}

plan_slot::~plan_slot() { delete plan_.load(); }

const plan& plan_slot::get(const Model& model) const {
  if (const plan* p = plan_.load(std::memory_order_acquire)) return *p;
  std::unique_ptr<plan> made = makePlan(model);
  const plan* expected = nullptr;
  if (plan_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
    return *made.release();
  }
  return *expected;  // another thread was first; its plan is the same
}

}  // namespace nn
