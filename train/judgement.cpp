/*
 * Scores the starting and the new model once on the held-out rows and on any synthetic images,
 * then turns the kept probabilities into categories, figures and a gate decision. judgeRound does
 * that second part from scores and headers alone, without running a model. So when the gate fails
 * on noise alone, JudgeNewModel can raise the thresholds and judge the same scores a second time.
 * The report is put together last, from whichever round came last.
 */
#include "train/judgement.h"

#include <memory>
#include <optional>
#include <utility>

#include "results/category_of.h"
#include "train/evaluate.h"
#include "train/noise_guard.h"
#include "train/raise_yes.h"
#include "train/rehearsal.h"

namespace train {
namespace {

// Without held-out rows the gate's own result is passed over, since nothing real was compared;
// JudgeNewModel applies the same rule to pass.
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

// Both models' scores on one set of rows.
struct Scored {
  // A view, not a copy: the samples must outlive this struct.
  std::span<const Sample> rows;
  // One entry of p per row, in the order of rows; judged and scoredRows index both together.
  Predictions start, next;
};

// given_next: the new model's scores come from elsewhere.
base::Result<Scored> score(const nn::Model& start, const nn::Model& next,
                           std::span<const Sample> rows, int workers, bool given_next = false) {
  auto a = PredictModel(start, rows, workers);
  if (!a) return base::Fail(std::move(a.error()));
  // next stays empty here, so the caller must fill next.p before anything reads it.
  if (given_next) return Scored{rows, std::move(*a), {}};
  auto b = PredictModel(next, rows, workers);
  if (!b) return base::Fail(std::move(b.error()));
  return Scored{rows, std::move(*a), std::move(*b)};
}

// Each model's probabilities are read under its own header, so passing another header for next
// changes the categories without new predictions.
std::vector<JudgedRow> judged(const Scored& s, const nn::Meta& start, const nn::Meta& next) {
  std::vector<JudgedRow> out(s.rows.size());
  for (size_t i = 0; i < s.rows.size(); i++) {
    out[i].name = s.rows[i].name;
    out[i].label = s.rows[i].category;
    out[i].snr_db = s.rows[i].snr_db;
    out[i].before = results::Text(results::CategoryOf(start, s.start.p[i]));
    out[i].after = results::Text(results::CategoryOf(next, s.next.p[i]));
  }
  return out;
}

// These rows have no name, and their label is fixed because each image is noise by construction.
std::vector<JudgedRow> judgedNoise(const NoiseScores& s, const nn::Meta& start,
                                   const nn::Meta& next) {
  std::vector<JudgedRow> out(s.snr_db.size());
  for (size_t i = 0; i < out.size(); i++) {
    out[i].label = "Non-bat";
    out[i].snr_db = s.snr_db[i];
    out[i].before = results::Text(results::CategoryOf(start, s.start[i]));
    out[i].after = results::Text(results::CategoryOf(next, s.next[i]));
  }
  return out;
}

// What the synthetic images gave, when drawn.
struct SyntheticScores {
  // world->rows points into this vector. Moving or copying the struct leaves the vector where it
  // is, so the view stays valid for as long as the struct lives.
  std::shared_ptr<const std::vector<Sample>> world_samples;  // what world's rows view
  std::optional<Scored> world;
  std::optional<NoiseScores> noise;
  Synthetic images;
};

// The held-out rows and the synthetic images judged under the new model's header.
struct Round {
  std::vector<JudgedRow> rows;
  Figures before, after;
  std::optional<Figures> noise_before, noise_after;
  std::string world_line;
  GateResult gate;
};

// start and next need only be headers that fit the scores. That lets the second round pass a
// header with raised thresholds that no model was run with.
Round judgeRound(const Scored& held, const SyntheticScores& synthetic, const nn::Meta& start,
                 const nn::Meta& next) {
  Round r;
  r.rows = judged(held, start, next);
  r.before = Measure(r.rows, false);
  r.after = Measure(r.rows, true);
  std::optional<Figures> world_before, world_after;
  if (synthetic.world) {
    const std::vector<JudgedRow> w = judged(*synthetic.world, start, next);
    world_before = Measure(w, false);
    world_after = Measure(w, true);
    r.world_line = WorldLine(*world_before, *world_after, synthetic.images.world) + "\n";
  }
  if (synthetic.noise) {
    const std::vector<JudgedRow> n = judgedNoise(*synthetic.noise, start, next);
    r.noise_before = Measure(n, false);
    r.noise_after = Measure(n, true);
    r.world_line += NoiseSetLine(*r.noise_before, *r.noise_after, synthetic.images.noise) + "\n";
  }
  // A set that was not drawn goes in as null, which keeps it apart from a set whose figures are
  // all zero.
  r.gate = Gate(r.before, r.after, world_before ? &*world_before : nullptr,
                world_after ? &*world_after : nullptr, {},
                r.noise_before ? &*r.noise_before : nullptr,
                r.noise_after ? &*r.noise_after : nullptr);
  return r;
}

base::Result<SyntheticScores> scoreSynthetic(const nn::Model& start, const nn::Model& next,
                                             Synthetic images, const std::vector<int>& index,
                                             int64_t min_steps, int workers) {
  SyntheticScores out;
  out.images = images;
  // The noise set first: its parts are gone before the world is drawn.
  if (images.noise > 0) {
    auto noise = ScoreNoiseSet(start, next, images.noise, index, min_steps, workers);
    if (!noise) return base::Fail(std::move(noise.error()));
    out.noise = std::move(*noise);
  }
  if (images.world > 0) {
    // The seed is a constant rather than an argument, so a run's own seed does not change the
    // images it is judged on.
    auto drawn = WorldSamples(kWorldCheckSeed, 0, images.world, index, min_steps, workers);
    if (!drawn) return base::Fail(std::move(drawn.error()));
    // The samples move to their final home before they are scored, because score keeps a view of
    // what it is given.
    auto world = std::make_shared<const std::vector<Sample>>(std::move(*drawn));
    auto s = score(start, next, *world, workers);
    if (!s) return base::Fail(std::move(s.error()));
    out.world = std::move(*s);
    out.world_samples = std::move(world);
  }
  return out;
}

// A set's images as the new model scores them.
std::vector<ScoredRow> scoredRows(const Scored& held) {
  std::vector<ScoredRow> out;
  for (size_t i = 0; i < held.rows.size(); i++) {
    out.push_back({held.rows[i].category, held.next.p[i]});
  }
  return out;
}

// The noise set's images as the new model scores them.
std::vector<ScoredRow> scoredNoise(const std::optional<NoiseScores>& noise) {
  std::vector<ScoredRow> out;
  if (!noise) return out;
  for (const std::vector<float>& p : noise->next) out.push_back({"Non-bat", p});
  return out;
}

// The separator goes in front of each line but the first: "a" and "b" give "a; b".
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : "; ") + line;
  return out;
}

}  // namespace

base::Result<std::vector<JudgedRow>> JudgeRows(const nn::Model& before, const nn::Model& after,
                                               std::span<const Sample> rows, int workers) {
  auto s = score(before, after, rows, workers);
  if (!s) return base::Fail(std::move(s.error()));
  return judged(*s, before.meta(), after.meta());
}

base::Result<Judgement> JudgeNewModel(const nn::Model& start, const nn::Model& next,
                                      const HeldOut& held_out, const std::vector<int>& index,
                                      int64_t min_steps, Synthetic synthetic, bool may_raise,
                                      int workers) {
  auto held = score(start, next, held_out.rows, workers, !held_out.scores.empty());
  if (!held) return base::Fail(std::move(held.error()));
  // The given scores must match held_out.rows in number and order. They stand in for the new model
  // on these rows only; the synthetic images are still scored by next itself.
  if (!held_out.scores.empty()) held->next.p = held_out.scores;
  auto scored = scoreSynthetic(start, next, synthetic, index, min_steps, workers);
  if (!scored) return base::Fail(std::move(scored.error()));
  Judgement out;
  Round round = judgeRound(*held, *scored, start.meta(), next.meta());
  std::string trade;
  // One failure of another kind is enough to skip this, since noise_only is then false; the first
  // round's verdict stands.
  if (!round.gate.pass && round.gate.noise_only && may_raise) {
    const std::vector<ScoredRow> rows = scoredRows(*held);
    const std::vector<ScoredRow> noise = scoredNoise(scored->noise);
    const std::vector<ScoredRow> world =
        scored->world ? scoredRows(*scored->world) : std::vector<ScoredRow>();
    // The new model may put as many noise images into targets as the start does. Without a noise
    // set the limit is 0, over an empty list.
    const int64_t noise_allowed =
        round.noise_before ? round.noise_before->clear_noise_as_target : 0;
    auto raised = RaiseYesLevels(next.meta(), rows, round.before.noise_as_target, noise,
                                 noise_allowed, world);
    // Written before round is replaced below, because it quotes the reasons of the first round.
    trade = "gate: " + joined(round.gate.reasons) +
            (round.gate.reasons.size() == 1 ? ", the only failure;" : ", the only failures;");
    if (raised) {
      trade += " \"yes\" levels raised until the new model puts no more there than the start "
               "(the figures above are with them):\n";
      for (const std::string& line : raised->lines) trade += "  " + line + "\n";
      // Same scores, new thresholds: from here on the figures, evidence and verdict describe the
      // raised levels, and this second gate decides pass.
      round = judgeRound(*held, *scored, start.meta(), raised->meta);
      out.raised = raised->meta.Thresholds;
    } else {
      trade += " no \"yes\" level below 1 brings it back to the start's\n";
    }
  }
  const std::string head = "held-out rows: " + std::to_string(held_out.rows.size()) + " (" +
                           held_out.note + ")\n\n";
  std::string tail = round.world_line;
  for (const std::string& line : round.gate.evidence) tail += line + "\n";
  // The trade comes before the verdict, so that a reader meets the raised levels before the
  // decision that rests on them.
  tail += trade + verdictOf(round.gate, !held_out.rows.empty());
  const std::string& start_version = start.meta().Version;
  const std::string& version = next.meta().Version;
  // An empty held-out set never passes, even if the gate finds no fault with its empty figures.
  out.pass = round.gate.pass && !held_out.rows.empty();
  // The two texts differ only in how many changed rows they may list; round.rows.size() is a limit
  // that cannot cut any off.
  out.shown = head + CompareReport(round.rows, start_version, version, kChangesShown) + "\n" + tail;
  out.report = head + CompareReport(round.rows, start_version, version, round.rows.size()) + "\n" +
               tail;
  return out;
}

}  // namespace train
