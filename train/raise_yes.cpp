/*
 * Raises the "yes" levels of LT and ST until few enough noise rows land in a target category.
 * RaiseYesLevels works greedily on a copy of the header: it counts the noise, asks cheapest for
 * one raise, applies it and counts again, since categories depend on the current levels. A raise
 * costs the labelled rows that lose their "Yes", measured from the level then in force. The report
 * lines, in contrast, compare the first levels with the last.
 */
#include "train/raise_yes.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "results/category_of.h"
#include "results/labels.h"
#include "results/verdict.h"

namespace train {
namespace {

constexpr float kHighest = 1 - 1e-6f;  // the highest level ChooseThresholds gives

// Depends on the thresholds in meta, so the answer for one row can change after each raise.
bool isTarget(const nn::Meta& meta, const ScoredRow& row) {
  return results::IsTarget(results::CategoryOf(meta, row.p));
}

// Whether the row's label says the output (LT or ST) should say "Yes".
bool labelledWith(const ScoredRow& row, const std::string& output) {
  const auto targets = results::TargetsOf(row.label);
  // A label without targets counts as labelled with neither output.
  return targets && (output == "LT" ? targets->lt : targets->st);
}

int64_t noiseInTargets(const nn::Meta& meta, std::span<const ScoredRow> rows) {
  int64_t n = 0;
  for (const ScoredRow& row : rows) n += row.label == "Non-bat" && isTarget(meta, row);
  return n;
}

// The comparison includes equality: a score exactly at the level is still a "Yes", which is why a
// raise must go past the noise's score.
int64_t saidYes(std::span<const ScoredRow> rows, size_t output, const std::string& name,
                float yes) {
  int64_t n = 0;
  for (const ScoredRow& row : rows) n += labelledWith(row, name) && row.p[output] >= yes;
  return n;
}

struct Step {
  size_t output = 0;
  float level = 0;
  int64_t lost = std::numeric_limits<int64_t>::max();  // labelled images losing "Yes"
};

// Where a raise's cost is counted: the held-out rows and the world's images.
struct Costs {
  std::span<const ScoredRow> rows, world;
};

// Never negative as long as now is not below was, which cheapest ensures.
int64_t lostYes(const Costs& costs, size_t output, const std::string& name, float was,
                float now) {
  return saidYes(costs.rows, output, name, was) - saidYes(costs.rows, output, name, now) +
         saidYes(costs.world, output, name, was) - saidYes(costs.world, output, name, now);
}

// The cheapest raise that takes one noise row of `over` out of the
// targets.
std::optional<Step> cheapest(const nn::Meta& meta, std::span<const ScoredRow> over,
                             const Costs& costs, std::optional<Step> best) {
  // Each noise row offers one candidate per output that now says "Yes" to it. best comes in from
  // an earlier call, so two row sets can compete for the same raise.
  for (const ScoredRow& row : over) {
    if (row.label != "Non-bat" || !isTarget(meta, row)) continue;
    for (size_t o = 0; o < meta.Outputs.size(); o++) {
      const std::string& name = meta.Outputs[o];
      if (name != "LT" && name != "ST") continue;
      const float yes = meta.Thresholds.at(name)[1];
      if (!(row.p[o] >= yes)) continue;
      // The next float above the score is the smallest raise that takes the "Yes" away, so no
      // labelled row is lost needlessly.
      const float level = std::nextafter(row.p[o], 1.0f);
      // A score of 0.9999999 would need a level above the limit, so it yields no candidate.
      if (level > kHighest) continue;
      const int64_t lost = lostYes(costs, o, name, yes, level);
      if (!best || lost < best->lost || (lost == best->lost && level < best->level)) {
        best = Step{o, level, lost};
      }
    }
  }
  return best;
}

// "A -> B of N (recall given up: P points)" of the images labelled with
// output o.
std::string givenUp(std::span<const ScoredRow> rows, size_t o, const std::string& name,
                    float was, float now) {
  int64_t labelled = 0;
  for (const ScoredRow& row : rows) labelled += labelledWith(row, name);
  const int64_t a = saidYes(rows, o, name, was), b = saidYes(rows, o, name, now);
  char buf[128];
  // With nobody labelled the share is given as 0.0, which avoids dividing by zero.
  std::snprintf(buf, sizeof buf, "%lld -> %lld of %lld (recall given up: %.1f points)",
                static_cast<long long>(a), static_cast<long long>(b),
                static_cast<long long>(labelled),
                labelled > 0 ? 100.0 * static_cast<double>(a - b) / static_cast<double>(labelled)
                             : 0.0);
  return buf;
}

std::string tradeLine(const nn::Meta& before, const nn::Meta& after, const Costs& costs,
                      size_t o) {
  const std::string& name = before.Outputs[o];
  const float was = before.Thresholds.at(name)[1], now = after.Thresholds.at(name)[1];
  char level[64];
  // Four digits hide the step to the next float: a level just above 0.7 is printed as 0.7.
  std::snprintf(level, sizeof level, "\"yes\" level %.4g -> %.4g", was, now);
  std::string line = name + ": " + level + "; held-out rows labelled with " + name +
                     " given \"Yes\" " + givenUp(costs.rows, o, name, was, now);
  if (!costs.world.empty()) {
    line += "; synthetic world's images labelled with " + name + " given \"Yes\" " +
            givenUp(costs.world, o, name, was, now);
  }
  return line;
}

}  // namespace

std::optional<Raised> RaiseYesLevels(const nn::Meta& meta, std::span<const ScoredRow> rows,
                                     int64_t allowed, std::span<const ScoredRow> noise,
                                     int64_t noise_allowed, std::span<const ScoredRow> world) {
  const Costs costs{rows, world};
  Raised out{meta, {}};
  std::vector<bool> raised(meta.Outputs.size(), false);
  // This ends because each raise goes strictly above a score that met the old level, and there are
  // finitely many scores. A noise row in Both may need two rounds, one per output.
  for (;;) {
    const bool rows_over = noiseInTargets(out.meta, rows) > allowed;
    const bool noise_over = noiseInTargets(out.meta, noise) > noise_allowed;
    if (!rows_over && !noise_over) break;
    std::optional<Step> step;
    if (rows_over) step = cheapest(out.meta, rows, costs, step);
    // Starts from the step found over the held-out rows and replaces it only with a cheaper one,
    // or an equally cheap lower one.
    if (noise_over) step = cheapest(out.meta, noise, costs, step);
    // Raises already made are dropped with the copy; the caller's meta is untouched.
    if (!step) return std::nullopt;
    out.meta.Thresholds[meta.Outputs[step->output]][1] = step->level;
    raised[step->output] = true;
  }
  for (size_t o = 0; o < raised.size(); o++) {
    if (raised[o]) out.lines.push_back(tradeLine(meta, out.meta, costs, o));
  }
  return out;
}

}  // namespace train
