/*
 * Turns labelled rows judged by two models into figures, a pass-or-fail decision and report text.
 * Measure runs once per model over the same rows; its Figures then feed Gate, WorldLine and
 * NoiseSetLine, while CompareReport calls Measure itself and walks the rows again for the list of
 * changes. Nothing is kept between calls. The counts of change (now_right, now_wrong,
 * clear_noise_newly_target) stay 0 unless Measure ran with after = true, so the order of the two
 * Figures arguments matters: swapped, the paired evidence would read as no change at all.
 */
#include "train/compare.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "metrics/percent.h"
#include "results/category.h"
#include "results/verdict.h"
#include "train/paired_change.h"
#include "train/wilson.h"

namespace train {
namespace {

// Measure relies on the -1 twice: to skip a row whose label is not listed, and to leave a category
// that cannot be a label, such as "Possible LT", out of given.
int labelIndex(const std::string& label) {
  for (size_t i = 0; i < kLabelCategories.size(); i++) {
    if (label == kLabelCategories[i]) return static_cast<int>(i);
  }
  return -1;
}

// A text that is not listed gets index 9, the tenth column of Figures::confusion, so the result is
// a valid column whatever the text.
int categoryIndex(const std::string& category) {
  for (size_t i = 0; i < kAllCategories.size(); i++) {
    if (category == kAllCategories[i]) return static_cast<int>(i);
  }
  return static_cast<int>(kAllCategories.size());  // failed
}

// A text that parses to no category is no target, so a failed row does not count as noise taken
// for a call.
bool isTarget(const std::string& category) {
  const std::optional<results::Category> c = results::ParseCategory(category);
  return c && results::IsTarget(*c);
}

// "93.3% (14 of 15) [70.2–98.8]", "–" for no rows.
std::string share(int64_t part, int64_t whole) {
  if (whole == 0) return "–";
  const Interval in = Wilson(part, whole);
  // Two 19-digit counts and three percentages still fit in 96 bytes, the dash taking three of them
  // in UTF-8.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.1f%% (%lld of %lld) [%.1f–%.1f]",
                100.0 * static_cast<double>(part) / static_cast<double>(whole),
                static_cast<long long>(part), static_cast<long long>(whole), 100 * in.low,
                100 * in.high);
  return buf;
}

// One table cell after the ones before it: " text |".
std::string cell(const std::string& text) {
  std::string out = " ";
  out += text;
  out += " |";
  return out;
}

// Header, rule and body must agree on the number of cells: after the label come the nine
// categories, failed and right. A body row fills the first ten from f.confusion and the last from
// agreed over labelled.
std::string confusion(const Figures& f) {
  std::string out = "| label \\ category |";
  for (const char* c : kAllCategories) {
    out += ' ';
    out += c;
    out += " |";
  }
  out += " failed | right |\n|---|";
  // Runs from 0 to 10, eleven times, once for each number column.
  for (size_t i = 0; i <= kAllCategories.size() + 1; i++) out += "---:|";
  out += "\n";
  for (size_t l = 0; l < kLabelCategories.size(); l++) {
    out += "| ";
    out += kLabelCategories[l];
    out += " |";
    for (int64_t v : f.confusion[l]) out += cell(std::to_string(v));
    out += cell(metrics::Percent(f.agreed[l], f.labelled[l]));
    out += '\n';
  }
  return out;
}

}  // namespace

// Tallies each row in one pass. after picks the category text to read, but the counts of change
// compare both texts. With after = true, a row labelled Non-bat at 20 dB that goes from "Non-bat"
// to "ST" adds to noise, noise_as_target, clear_noise, clear_noise_as_target,
// clear_noise_newly_target and now_wrong.
Figures Measure(std::span<const JudgedRow> rows, bool after) {
  Figures f;
  for (const JudgedRow& row : rows) {
    const int l = labelIndex(row.label);
    // The label's index selects array slots below, so a row with an unlisted label has to leave
    // before the first count; it is missing from rows as well.
    if (l < 0) continue;
    const std::string& category = after ? row.after : row.before;
    const bool right = category == row.label;
    // An unknown SNR is NaN, for which this comparison is false, so such a row is not clear.
    const bool clear = row.snr_db >= kClearDb;
    f.rows++;
    f.right += right;
    f.possible += category.starts_with("Possible");
    f.clear_rows += clear;
    f.clear_right += clear && right;
    f.labelled[static_cast<size_t>(l)]++;
    f.agreed[static_cast<size_t>(l)] += right;
    // given counts by what the model said, not by the label, and is the base of precision;
    // labelled is the base of recall, and agreed is the numerator of both.
    const int c = labelIndex(category);
    if (c >= 0) f.given[static_cast<size_t>(c)]++;
    f.confusion[static_cast<size_t>(l)][static_cast<size_t>(categoryIndex(category))]++;
    if (row.label == "Non-bat") {
      const bool target = isTarget(category);
      f.noise++;
      f.noise_as_target += target;
      f.clear_noise += clear;
      f.clear_noise_as_target += clear && target;
      f.clear_noise_as_bat += clear && category == "Bat";
      f.clear_noise_newly_target += after && clear && row.before == "Non-bat" && target;
    }
    // A change from one wrong category to another counts in neither. No row counts in both, as the
    // two texts differ and only one can equal the label.
    if (after && row.before != row.after) {
      f.now_right += row.after == row.label;
      f.now_wrong += row.before == row.label;
    }
  }
  return f;
}

// Each broken rule appends one line to reasons, and passing means that the list is empty. The
// evidence is filled in either way. The world rules and the noise set rule each need both of their
// pointers and are skipped when one is null.
GateResult Gate(const Figures& before, const Figures& after, const Figures* world_before,
                const Figures* world_after, const GateRule& rule, const Figures* noise_before,
                const Figures* noise_after) {
  GateResult g;
  // Six rows broken and none mended give p = 2 × 0.5^6 = 0.0313, below the default alpha of 0.05;
  // five give 0.0625, which does not fail the model.
  const double p = SignTestP(after.now_right, after.now_wrong);
  char evidence[256];
  std::snprintf(evidence, sizeof evidence,
                "held-out rows whose category changes: %lld now right, %lld now wrong "
                "(now right: %s of them; sign test p = %.3g)",
                static_cast<long long>(after.now_right), static_cast<long long>(after.now_wrong),
                share(after.now_right, after.now_right + after.now_wrong).c_str(), p);
  g.evidence.push_back(evidence);
  g.evidence.push_back("held-out Non-bat rows put in LT, ST or Both: start " +
                       share(before.noise_as_target, before.noise) + ", new " +
                       share(after.noise_as_target, after.noise));
  // The test is two-sided, so a marked improvement has a small p too; the first condition keeps
  // that from failing the model.
  if (after.now_wrong > after.now_right && p < rule.alpha) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "held-out rows now wrong outnumber those now right beyond chance: %lld "
                  "against %lld (sign test p = %.3g, below %g)",
                  static_cast<long long>(after.now_wrong), static_cast<long long>(after.now_right),
                  p, rule.alpha);
    g.reasons.push_back(buf);
  }
  const bool noise = after.noise_as_target > before.noise_as_target;
  if (noise) {
    g.reasons.push_back("held-out Non-bat rows put in LT, ST or Both rose from " +
                        std::to_string(before.noise_as_target) + " to " +
                        std::to_string(after.noise_as_target) + " of " +
                        std::to_string(after.noise));
  }
  // Without clear images the share would be 0 / 0. Only the start's count is checked, so both
  // figures must come from the same images.
  if (world_before != nullptr && world_after != nullptr && world_before->clear_rows > 0) {
    const double was = static_cast<double>(world_before->clear_right) /
                       static_cast<double>(world_before->clear_rows);
    const double now = static_cast<double>(world_after->clear_right) /
                       static_cast<double>(world_after->clear_rows);
    // The tiny slack absorbs rounding in the divisions, so a drop of exactly max_world_drop
    // passes. With 200 clear images, going from 190 right to 188 is 0.95 to 0.94 and passes; 187
    // gives 0.935 and fails.
    if (now < was - rule.max_world_drop - 1e-12) {
      char buf[160];
      std::snprintf(buf, sizeof buf,
                    "clear images of the synthetic world in the right category fell from "
                    "%.1f%% to %.1f%%, more than %.1f points",
                    100 * was, 100 * now, 100 * rule.max_world_drop);
      g.reasons.push_back(buf);
    }
    // Counts single images, not the net change: one such image fails the model even if another
    // leaves the targets, unlike in the noise set rule below.
    if (world_after->clear_noise_newly_target > 0) {
      g.reasons.push_back(std::to_string(world_after->clear_noise_newly_target) + " of " +
                          std::to_string(world_after->clear_noise) +
                          " clear Non-bat images of the synthetic world moved from Non-bat to "
                          "LT, ST or Both");
    }
  }
  const bool set_noise = noise_before != nullptr && noise_after != nullptr &&
                         noise_after->clear_noise_as_target > noise_before->clear_noise_as_target;
  if (set_noise) {
    g.reasons.push_back("clear Non-bat images of the synthetic noise set put in LT, ST or Both "
                        "rose from " + std::to_string(noise_before->clear_noise_as_target) +
                        " to " + std::to_string(noise_after->clear_noise_as_target) + " of " +
                        std::to_string(noise_after->clear_noise));
  }
  g.pass = g.reasons.empty();
  // Each true flag pushed exactly one line, so the sizes match only if no other rule pushed one.
  // If held-out noise rose and the world share fell, there are 2 reasons against a sum of 1, and
  // the result is false.
  g.noise_only = !g.pass && g.reasons.size() == static_cast<size_t>(noise) + set_noise;
  return g;
}

std::string CompareReport(std::span<const JudgedRow> rows, const std::string& before_name,
                          const std::string& after_name, size_t max_changes) {
  const Figures a = Measure(rows, false), b = Measure(rows, true);
  std::string out = "| figure | start: " + before_name + " | new: " + after_name +
                    " |\n|---|---:|---:|\n";
  out += "| rows in the right category | " + share(a.right, a.rows) + " | " +
         share(b.right, b.rows) + " |\n";
  out += "| rows left Possible … | " + share(a.possible, a.rows) + " | " +
         share(b.possible, b.rows) + " |\n";
  out += "| Non-bat rows put in LT, ST or Both | " + share(a.noise_as_target, a.noise) + " | " +
         share(b.noise_as_target, b.noise) + " |\n";
  // Whether a row is clear depends on its SNR and not on the model, so the start's count decides
  // for both columns.
  if (a.clear_rows > 0) {
    out += "| clear rows (SNR ≥ 12 dB) in the right category | " +
           share(a.clear_right, a.clear_rows) + " | " + share(b.clear_right, b.clear_rows) +
           " |\n";
    out += "| clear Non-bat rows put in LT, ST or Both | " +
           share(a.clear_noise_as_target, a.clear_noise) + " | " +
           share(b.clear_noise_as_target, b.clear_noise) + " |\n";
  }
  out += "\nPer category, with 95 % Wilson intervals (precision: of the rows given the "
         "category, those labelled so; recall: of the rows labelled so, those given it):\n\n";
  out += "| category | start precision | start recall | new precision | new recall |\n"
         "|---|---:|---:|---:|---:|\n";
  // A category that a model gave to no row shows "–" as its precision. If 8 of 9 LT rows are given
  // LT and no other row is, precision is 8 of 8 and recall 8 of 9.
  for (size_t c = 0; c < kLabelCategories.size(); c++) {
    out += std::string("| ") + kLabelCategories[c] + " | " + share(a.agreed[c], a.given[c]) +
           " | " + share(a.agreed[c], a.labelled[c]) + " | " + share(b.agreed[c], b.given[c]) +
           " | " + share(b.agreed[c], b.labelled[c]) + " |\n";
  }
  out += "\nStart model, label against category:\n\n" + confusion(a);
  out += "\nNew model, label against category:\n\n" + confusion(b);

  int64_t changed = 0, fixed = 0, broken = 0;
  std::string list;
  // The list is gathered aside because the totals are printed ahead of it.
  for (const JudgedRow& row : rows) {
    if (row.before == row.after) continue;
    changed++;
    const char* what = row.after == row.label    ? "now right"
                       : row.before == row.label ? "now wrong"
                                                 : "still wrong";
    fixed += row.after == row.label;
    broken += row.before == row.label;
    // Counting goes on past the limit and only the listing stops: with 2 changes and a limit of 1,
    // one row is listed and the closing line says "1 more".
    if (static_cast<size_t>(changed) <= max_changes) {
      list += "| " + row.name + " | " + row.label + " | " + row.before + " | " + row.after +
              " | " + what + " |\n";
    }
  }
  out += "\nRows whose category changes: " + std::to_string(changed) + " (" +
         std::to_string(fixed) + " now right, " + std::to_string(broken) + " now wrong)\n";
  if (changed > 0) {
    out += "\n| image | label | start | new | |\n|---|---|---|---|---|\n" + list;
    if (static_cast<size_t>(changed) > max_changes) {
      out += "| … " + std::to_string(static_cast<size_t>(changed) - max_changes) +
             " more | | | | |\n";
    }
  }
  return out;
}

// after must come from Measure with after = true, or the count in the closing brackets is 0.
std::string WorldLine(const Figures& before, const Figures& after, int64_t images) {
  return "synthetic world (" + std::to_string(images) + " images): clear images right " +
         metrics::Percent(before.clear_right, before.clear_rows) + " → " +
         metrics::Percent(after.clear_right, after.clear_rows) + ", clear Non-bat put in LT, ST or Both " +
         std::to_string(before.clear_noise_as_target) + " → " +
         std::to_string(after.clear_noise_as_target) + " of " +
         std::to_string(after.clear_noise) + " (" +
         std::to_string(after.clear_noise_newly_target) + " of them Non-bat at the start)";
}

// images is printed as passed and is not the base of the counts: a faint image belongs in it but
// not in the total after "of", which holds clear ones only.
std::string NoiseSetLine(const Figures& before, const Figures& after, int64_t images) {
  // No rule watches "Bat", but a retrained table's count of bats rests on it.
  return "synthetic noise (" + std::to_string(images) +
         " images): clear Non-bat put in LT, ST or Both " + std::to_string(before.clear_noise_as_target) + " → " +
         std::to_string(after.clear_noise_as_target) + " of " + std::to_string(after.clear_noise) +
         ", in \"Bat\" " + std::to_string(before.clear_noise_as_bat) + " → " +
         std::to_string(after.clear_noise_as_bat);
}

}  // namespace train
