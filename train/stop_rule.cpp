/*
 * Scores a set of parameters by the share of images they put in the wrong category, lower being
 * better. Make prepares the rule once: it draws clear synthetic images and measures the starting
 * model's errors on them. Figure then compiles the parameters it is given and scores them on the
 * validation rows and on those images. It also leaves state behind: note_ describes the latest
 * scoring, while forgot_ stays set once a scoring has exceeded the slack.
 */
#include "train/stop_rule.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "results/category_of.h"
#include "train/compare.h"
#include "train/evaluate.h"
#include "train/rehearsal.h"

namespace train {
namespace {

std::string figure(double v) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// A share as a percentage fine enough to show a half-point slack.
std::string percent(double share) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100 * share);
  return buf;
}

}  // namespace

base::Result<double> ErrorShare(const nn::Model& model, std::span<const Sample> samples,
                                int workers) {
  auto pr = PredictModel(model, samples, workers);
  if (!pr) return base::Fail(std::move(pr.error()));
  int64_t wrong = 0;
  for (size_t k = 0; k < samples.size(); k++) {
    wrong += results::Text(results::CategoryOf(model.meta(), pr->p[k])) != samples[k].category;
  }
  // samples must not be empty, or this is 0 / 0 and gives NaN; Make and Figure test for that
  // before they call.
  return static_cast<double>(wrong) / static_cast<double>(samples.size());
}

base::Result<StopRule> StopRule::Make(const nn::Model& start, const nn::Meta& meta,
                                      const Shape& shape, const std::vector<int>& index,
                                      std::span<const Sample> val,
                                      const StopRuleSettings& settings, bool early, int workers) {
  StopRule rule;
  rule.meta_ = meta;
  rule.shape_ = shape;
  rule.val_ = val;
  rule.slack_ = settings.slack;
  rule.workers_ = workers;
  if (settings.world > 0 && early) {
    auto drawn = WorldSamples(kStoppingSeed, 0, settings.world, index, shape.tpool, workers);
    if (!drawn) return base::Fail(std::move(drawn.error()));
    for (Sample& w : *drawn) {
      // Noisier images are dropped, so world_ can hold fewer than settings.world images or none,
      // hence the separate test for an empty set below.
      if (w.snr_db >= kClearDb) rule.world_.push_back(std::move(w));
    }
  }
  if (!rule.world_.empty()) {
    auto e = ErrorShare(start, rule.world_, workers);
    if (!e) return base::Fail(std::move(e.error()));
    rule.start_world_errors_ = *e;
  }
  return rule;
}

base::Result<double> StopRule::Figure(std::span<const float> params) {
  auto m = nn::Compile(ToWeights(meta_, shape_, params));
  if (!m) return base::Fail(std::move(m.error()));
  double sum = 0;
  int parts = 0;
  bool forgets = false;
  std::string world_note;
  if (!val_.empty()) {
    auto e = ErrorShare(*m, val_, workers_);
    if (!e) return base::Fail(std::move(e.error()));
    sum += *e;
    parts++;
  }
  if (!world_.empty()) {
    auto e = ErrorShare(*m, world_, workers_);
    if (!e) return base::Fail(std::move(e.error()));
    // slack_ is in percentage points: with start errors of 0.04 and a slack of 0.5 the limit is
    // 0.045, so 0.046 counts as forgetting.
    forgets = *e > start_world_errors_ + slack_ / 100;
    forgot_ = forgot_ || forgets;
    world_note = "; clear world images right " + percent(1 - *e) + " (start " +
                 percent(1 - start_world_errors_) + ")" +
                 (forgets ? ", forgotten too much to keep" : "");
    sum += *e;
    parts++;
  }
  // Both sets weigh the same whatever their sizes: 0.10 on the rows and 0.04 on the world images
  // give 0.07. With neither set the figure is 0.
  const double errors_share = parts > 0 ? sum / parts : 0.0;
  note_ = ", early-stopping errors " + figure(errors_share) + world_note;
  // An error share is at most 1, so the added 1 ranks a forgetting epoch behind the others: 0.07
  // becomes 1.07 and loses to 0.30.
  return forgets ? 1 + errors_share : errors_share;
}

std::string KeptNote(int64_t best_epoch, bool forgot, double slack) {
  // Epoch 0 stands for the starting weights.
  if (best_epoch != 0) {
    return "keeping epoch " + std::to_string(best_epoch) + ", the fewest early-stopping errors";
  }
  char points[32];
  std::snprintf(points, sizeof points, "%g", slack);
  return std::string("no epoch made fewer early-stopping errors than the start") +
         (forgot ? " without losing more than " + std::string(points) +
                       " points of the clear world images"
                 : "") +
         "; the new model keeps the starting weights";
}

}  // namespace train
