// From checked weights to a Model: the sizes every kernel indexes by, the
// bound on a call's memory, then the repacking. A file's own checks, with
// the messages its format fixes, are Load's; these catch weights built by
// hand whose arrays do not match their header.
#include <memory>
#include <string>
#include <utility>

#include "ex7/image.h"
#include "nn/model.h"
#include "nn/plan.h"
#include "nn/stream.h"

namespace nn {
namespace {

using base::Status;

std::string text(const ConvMeta& c) {
  return "{In:" + std::to_string(c.In) + " Out:" + std::to_string(c.Out) +
         " PoolT:" + std::to_string(c.PoolT) + " PoolF:" + std::to_string(c.PoolF) + "}";
}

bool same(const ConvMeta& a, const ConvMeta& b) {
  return a.In == b.In && a.Out == b.Out && a.PoolT == b.PoolT && a.PoolF == b.PoolF;
}

// An array of `have` floats where the shape wants `want` (false on overflow).
Status size(const std::string& what, size_t have, int64_t a, int64_t b) {
  int64_t want;
  if (__builtin_mul_overflow(a, b, &want) || want < 0 || static_cast<uint64_t>(want) != have)
    return base::Fail("weights: " + what + " has " + std::to_string(have) + " floats, want " +
                      std::to_string(a) + " x " + std::to_string(b));
  return {};
}

Status checkSizes(const Weights& w) {
  const Meta& meta = w.meta;
  if (w.convs.size() != meta.Convs.size())
    return base::Fail("weights: " + std::to_string(w.convs.size()) + " layers for a header of " +
                      std::to_string(meta.Convs.size()));
  int64_t channels = 1, bins = meta.Bins, tpool = 1;
  for (size_t l = 0; l < w.convs.size(); l++) {
    const ConvMeta& c = w.convs[l].meta;
    const std::string name = "conv " + text(c);
    if (!same(c, meta.Convs[l]))
      return base::Fail("weights: " + name + " where the header has " + text(meta.Convs[l]));
    if (c.In != channels || c.PoolT <= 0 || c.PoolF <= 0 || c.Out < 0)
      return base::Fail("weights: " + name + " does not follow " + std::to_string(channels) +
                        " channels");
    int64_t taps;
    if (__builtin_mul_overflow(c.In, 9, &taps)) taps = -1;
    if (auto s = size(name + " w", w.convs[l].w.size(), taps, c.Out); !s) return s;
    if (auto s = size(name + " b", w.convs[l].b.size(), c.Out, 1); !s) return s;
    if (__builtin_mul_overflow(tpool, c.PoolT, &tpool))
      return base::Fail("weights: " + name + " makes the time pooling too large");
    bins /= c.PoolF;
    channels = c.Out;
  }
  int64_t feat;
  if (__builtin_mul_overflow(channels, bins, &feat) || feat != w.feat || feat < 0)
    return base::Fail("weights: feat " + std::to_string(w.feat) + " for " +
                      std::to_string(channels) + " channels by " + std::to_string(bins) + " bins");
  if (tpool != w.tpool)
    return base::Fail("weights: tpool " + std::to_string(w.tpool) + " for time pooling " +
                      std::to_string(tpool));
  const int64_t outputs = static_cast<int64_t>(meta.Outputs.size());
  if (auto s = size("dw", w.dw.size(), feat, meta.Hidden); !s) return s;
  if (auto s = size("db", w.db.size(), meta.Hidden, 1); !s) return s;
  if (auto s = size("hw", w.hw.size(), outputs, meta.Hidden); !s) return s;
  return size("hb", w.hb.size(), outputs, 1);
}

}  // namespace

base::Result<Model> Compile(Weights weights) {
  if (auto s = checkSizes(weights); !s) return std::unexpected(s.error());
  StreamLayout stream = LayOutStream(weights.meta.Bins, weights.meta.Convs, weights.meta.Hidden);
  // Every image has ex7::kBins bins, and Forward refuses other sizes before
  // the stream starts: a network of more bins never streams an image, so the
  // bound is what an image of kBins bins would need.
  const int64_t bytes =
      weights.meta.Bins <= ex7::kBins
          ? WorkspaceBytes(stream)
          : WorkspaceBytes(LayOutStream(ex7::kBins, weights.meta.Convs, weights.meta.Hidden));
  if (bytes > kWorkspaceLimit) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    return base::Fail("weights: the network needs " +
                      std::to_string(bytes / kMiB + (bytes % kMiB != 0)) +
                      " MiB per worker, over the limit of " +
                      std::to_string(kWorkspaceLimit / kMiB) + " MiB");
  }
  auto plan = std::make_shared<const Plan>(MakePlan(weights, std::move(stream)));
  return Model(std::make_shared<const Weights>(std::move(weights)), std::move(plan));
}

}  // namespace nn
