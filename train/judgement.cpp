#include "train/judgement.h"

#include <optional>
#include <utility>

#include "results/category_of.h"
#include "train/evaluate.h"
#include "train/rehearsal.h"
#include "train/splits.h"

namespace train {
namespace {

std::string verdictOf(const GateResult& gate, bool rows) {
  if (!rows) {
    return "gate: no held-out rows to judge the new model on (raise -holdout or label more "
           "rows)\n";
  }
  if (gate.pass) return "gate: passed, the new model is no worse than the starting one\n";
  std::string verdict = "gate: failed, the new model is worse than the starting one:\n";
  for (const std::string& r : gate.reasons) verdict += "  " + r + "\n";
  return verdict;
}

}  // namespace

base::Result<std::vector<JudgedRow>> JudgeRows(const nn::Model& before, const nn::Model& after,
                                               std::span<const Sample> rows, int workers) {
  auto a = PredictModel(before, rows, workers);
  if (!a) return base::Fail(std::move(a.error()));
  auto b = PredictModel(after, rows, workers);
  if (!b) return base::Fail(std::move(b.error()));
  std::vector<JudgedRow> out(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    out[i].name = rows[i].name;
    out[i].label = rows[i].category;
    out[i].snr_db = rows[i].snr_db;
    out[i].before = results::Text(results::CategoryOf(before.meta(), a->p[i]));
    out[i].after = results::Text(results::CategoryOf(after.meta(), b->p[i]));
  }
  return out;
}

base::Result<Judgement> JudgeNewModel(const nn::Model& start, const nn::Model& next,
                                      std::span<const Sample> held_out, const HoldOutSplit& split,
                                      const std::vector<int>& index, int64_t min_steps,
                                      int64_t world, int workers) {
  const std::string& start_version = start.meta().Version;
  const std::string& version = next.meta().Version;
  auto judged = JudgeRows(start, next, held_out, workers);
  if (!judged) return base::Fail(std::move(judged.error()));
  const Figures before = Measure(*judged, false), after = Measure(*judged, true);
  const std::string head = "held-out rows: " + std::to_string(held_out.size()) + " (" +
                           SplitNote(split) + ")\n\n";
  std::optional<Figures> world_before, world_after;
  std::string world_line;
  if (world > 0) {
    auto drawn = WorldSamples(kWorldCheckSeed, 0, world, index, min_steps, workers);
    if (!drawn) return base::Fail(std::move(drawn.error()));
    auto world_judged = JudgeRows(start, next, *drawn, workers);
    if (!world_judged) return base::Fail(std::move(world_judged.error()));
    world_before = Measure(*world_judged, false);
    world_after = Measure(*world_judged, true);
    world_line = WorldLine(*world_before, *world_after, world) + "\n";
  }
  const GateResult gate = Gate(before, after, world_before ? &*world_before : nullptr,
                               world_after ? &*world_after : nullptr);
  const std::string verdict = verdictOf(gate, !held_out.empty());
  Judgement out;
  out.pass = gate.pass && !held_out.empty();
  out.shown = head + CompareReport(*judged, start_version, version, kChangesShown) + "\n" +
              world_line + verdict;
  out.report = head + CompareReport(*judged, start_version, version, judged->size()) + "\n" +
               world_line + verdict;
  return out;
}

}  // namespace train
