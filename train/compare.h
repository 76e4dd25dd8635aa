// Judging a new model against the one it started from on the same labelled
// rows, the way roost uses them: each row's category from the output
// verdicts, then per model the share in the right category, per-category
// precision and recall with 95 % intervals, the noise taken for a target
// call and the table of label against category, and the rows whose category
// changes. The gate decides from these figures whether the new model may
// replace the old one.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "nn/model.h"

namespace train {

// The texts of results::kLabelCategories (what a label can be) and of
// results::kCategories (every category roost writes), in their order; the
// rows of the report carry categories as the table's texts.
inline constexpr std::array<const char*, 5> kLabelCategories = {"LT", "ST", "Both", "Bat",
                                                                "Non-bat"};
inline constexpr std::array<const char*, 9> kAllCategories = {
    "Both", "LT", "ST", "Bat", "Possible LT+ST", "Possible LT", "Possible ST",
    "Possible bat", "Non-bat"};

// Rows at or above this SNR (where the labels carry one) are clear.
inline constexpr double kClearDb = 12.0;

// One labelled row as both models see it.
struct JudgedRow {
  std::string name;    // Folder/Filename or a generated image's name
  std::string label;   // one of kLabelCategories
  double snr_db = 0;   // NaN when unknown
  std::string before;  // the starting model's category; "" when it failed
  std::string after;   // the new model's category
};

// One model's figures on the rows.
struct Figures {
  int64_t rows = 0, right = 0, possible = 0;
  int64_t clear_rows = 0, clear_right = 0;  // rows with an SNR of at least kClearDb
  int64_t noise = 0, noise_as_target = 0;   // Non-bat rows; of them put in LT, ST or Both
  int64_t clear_noise = 0, clear_noise_as_target = 0;
  int64_t clear_noise_as_bat = 0;  // clear Non-bat rows given "Bat", which no rule watches
  // For the new model: clear Non-bat rows the starting model put in
  // "Non-bat" that are now in LT, ST or Both. A row the starting model left
  // "Possible …" was doubtful already and does not count.
  int64_t clear_noise_newly_target = 0;
  // For the new model: rows whose category changes to their label, and
  // rows whose category was their label and changes.
  int64_t now_right = 0, now_wrong = 0;
  // Per kLabelCategories: rows labelled so, rows given it, and both.
  std::array<int64_t, 5> labelled{}, given{}, agreed{};
  // Label (kLabelCategories) against category (kAllCategories, then failed).
  std::array<std::array<int64_t, 10>, 5> confusion{};
};

// The figures of the starting model (after = false) or the new one.
Figures Measure(std::span<const JudgedRow> rows, bool after);

// The rule a new model must meet to be written, weighing the evidence of
// the held-out rows. Their paired change: the new model fails when it
// breaks more rows than it mends and an exact two-sided sign test puts that
// beyond chance (p below alpha); a split within chance, however uneven,
// does not decide. Noise in targets: no more held-out Non-bat rows put in
// LT, ST or Both than the starting model (counted, with the intervals
// reported). On images of the synthetic world the starting model learnt
// (when measured): clear images right not more than max_world_drop (a
// share, 0.01 is one point) below the starting model, and no clear Non-bat
// image that the starting model put in "Non-bat" now in LT, ST or Both.
// On the large synthetic noise set (when measured): no more clear images in
// LT, ST or Both than the starting model.
struct GateRule {
  double max_world_drop = 0.01;
  double alpha = 0.05;
};

struct GateResult {
  bool pass = true;
  std::vector<std::string> reasons;  // why it failed, one line each
  // The only failures are more noise in targets than the start's, on the
  // held-out rows or the noise set, which a higher "yes" level can mend.
  bool noise_only = false;
  std::vector<std::string> evidence;  // the paired change and the noise, one line each
};

// world_before/world_after, noise_before/noise_after may be null when the
// world or the noise set was not measured.
GateResult Gate(const Figures& before, const Figures& after, const Figures* world_before,
                const Figures* world_after, const GateRule& rule = {},
                const Figures* noise_before = nullptr, const Figures* noise_after = nullptr);

// The comparison as Markdown: the overall figures of both models, per
// category precision and recall with 95 % Wilson intervals, both tables of
// label against category and the rows whose category changes (at most
// max_changes of them listed; the count always). before_name and after_name
// name the models in the headings.
std::string CompareReport(std::span<const JudgedRow> rows, const std::string& before_name,
                          const std::string& after_name, size_t max_changes);

// The one-line figures of both models on images of the synthetic world.
std::string WorldLine(const Figures& before, const Figures& after, int64_t images);

// The one-line figures of both models on the synthetic noise set.
std::string NoiseSetLine(const Figures& before, const Figures& after, int64_t images);

}  // namespace train
