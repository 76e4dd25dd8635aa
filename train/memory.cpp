#include "train/memory.h"

#include <algorithm>
#include <cstdio>

#include "base/fs.h"
#include "base/memory_budget.h"
#include "base/parallel.h"
#include "ex7/geometry.h"
#include "ex7/image.h"
#include "synth/synth.h"

namespace train {
namespace {

constexpr int64_t kHeadBytes = 1078;  // an EX7 file's headers and palette

int64_t stepsOf(const std::string& path) {
  auto file = base::InputFile::Open(path);
  if (!file) return 0;
  std::vector<uint8_t> head(static_cast<size_t>(std::clamp<int64_t>(file->size(), 0, kHeadBytes)));
  if (!file->ReadAt(0, head)) return 0;
  auto geometry = ex7::CheckHeaders(head, file->size());
  return geometry ? geometry->steps : 0;
}

// Bytes one worker's trace holds per time step of its window: each layer's
// input, its output and the pooling's indices, at that layer's resolution.
int64_t traceBytesPerStep(const Shape& shape) {
  double bins = static_cast<double>(ex7::kBins), per_step = 1, bytes = 0;
  for (const nn::ConvMeta& c : shape.convs) {
    const double cells = bins / per_step;
    bytes += 4 * cells * static_cast<double>(c.In + c.Out) +
             4 * cells * static_cast<double>(c.Out) / static_cast<double>(c.PoolT * c.PoolF);
    bins /= static_cast<double>(c.PoolF);
    per_step *= static_cast<double>(c.PoolT);
  }
  return static_cast<int64_t>(bytes) + 1;
}

std::string mib(int64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
  return buf;
}

}  // namespace

std::vector<int64_t> ImageSteps(const results::Labels& labels, int workers) {
  std::vector<int64_t> steps(labels.items.size(), 0);
  auto ran = base::ParallelFor(static_cast<int64_t>(steps.size()), workers, [&](int64_t i, int) {
    steps[static_cast<size_t>(i)] = stepsOf(labels.items[static_cast<size_t>(i)].path);
  });
  (void)ran;  // without workers the load that follows fails with its own line
  return steps;
}

MemoryPlan EstimateMemory(const Shape& shape, std::span<const int64_t> steps, const MemoryUse& use) {
  MemoryPlan plan;
  int64_t longest = 0;
  for (int64_t s : steps) {
    plan.images += s * ex7::kBins;
    longest = std::max(longest, s);
  }
  const synth::Options drawn;
  const int64_t mean_steps = (drawn.min_steps + drawn.max_steps) / 2;
  plan.synthetic = use.synthetic_images * mean_steps * ex7::kBins;
  longest = std::max(longest, use.synthetic_images > 0 ? drawn.max_steps : 0);
  const int64_t window = use.crop > 0 ? std::min(longest, use.crop) : longest;
  const int64_t params = static_cast<int64_t>(shape.size);
  // A gradient per image of the batch, their sum, Adam's two moments in
  // double, the parameters, the anchor and the best epoch's.
  plan.training = use.batch * params * 4 + params * 4 + 2 * params * 8 + 3 * params * 4 +
                  use.workers * window * (traceBytesPerStep(shape) + ex7::kBins * 4);
  return plan;
}

int64_t MemoryAvailable() { return 2 * base::ImageMemoryBudget(); }

std::string MemoryRefusal(const MemoryPlan& plan, int64_t available) {
  if (plan.Total() <= available) return "";
  return "training needs about " + mib(plan.Total()) + " (labelled images " + mib(plan.images) +
         ", synthetic images " + mib(plan.synthetic) + ", gradients and traces " +
         mib(plan.training) + "), more than the " + mib(available) +
         " this process may have; train on fewer rows, or lower -world, -stop-world, "
         "-rehearse, -batch or -threads";
}

}  // namespace train
