/*
 * Turns a list of measured images into one Markdown text. Report walks the images once, counting
 * the headline figures and gathering pointers to all images and to the clear ones. The confusion
 * and AUC tables are then built from those pointer lists, while the SNR table and the ladder
 * section read the images afresh. Percentages are taken over the images of the group, failed ones
 * included, but AUC leaves failed images out, as they have no probabilities.
 */
#include "cmd/roost-eval/report.h"

#include "cmd/roost-eval/ladder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <map>
#include <optional>

#include "metrics/auc.h"
#include "metrics/percent.h"
#include "results/category.h"
#include "results/verdict.h"

namespace evalmodel {
namespace {

// One table cell after the ones before it: " text |".
std::string cell(const std::string& text) {
  std::string out = " ";
  out += text;
  out += " |";
  return out;
}

// NaN is caught first so that a figure that could not be computed reads "n/a" in its cell.
std::string fixed(double v, int places) {
  if (std::isnan(v)) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// A text that does not parse as a category counts as not Possible.
bool isPossible(const std::string& category) {
  const std::optional<results::Category> c = results::ParseCategory(category);
  return c && results::IsPossible(*c);
}

// What one output should say of an image of a label; none for a text that is
// no label category, or an output other than LT, ST and Bat.
std::optional<float> target(const std::string& output, const std::string& label) {
  const std::optional<results::Category> c = results::ParseCategory(label);
  const std::optional<results::Targets> t = c ? results::TargetsOf(*c) : std::nullopt;
  if (!t) return std::nullopt;
  if (output == "LT") return t->lt ? 1.0f : 0.0f;
  if (output == "ST") return t->st ? 1.0f : 0.0f;
  if (output == "Bat") return t->bat ? 1.0f : 0.0f;
  return std::nullopt;
}

// One row per label category. An image whose label is not one of these appears in no row.
std::string confusion(const std::vector<const Item*>& items) {
  std::string out = "| true \\ category |";
  for (results::Category c : results::kCategories) out += cell(std::string(results::Text(c)));
  out += " failed | right |\n|---|";
  // The number columns are the categories plus "failed" and "right", hence size() + 2 separators:
  // with 3 categories, i runs from 0 to 4 and gives 5. A separator row of another width would
  // break the table.
  for (size_t i = 0; i <= results::kCategories.size() + 1; i++) out += "---:|";
  out += "\n";
  for (results::Category label_category : results::kLabelCategories) {
    const std::string label(results::Text(label_category));
    std::map<std::string, int64_t> count;
    int64_t n = 0;
    for (const Item* it : items) {
      if (it->label != label) continue;
      n++;
      // Failed images have an empty category, so they gather under the key "", which the "failed"
      // cell reads below. They are also in n and so lower the "right" share.
      count[it->category]++;
    }
    out += "| " + label + " |";
    for (results::Category c : results::kCategories) {
      // Indexing the map adds a 0 for a category no image got, so the cell reads 0.
      out += cell(std::to_string(count[std::string(results::Text(c))]));
    }
    out += cell(std::to_string(count[""])) + cell(metrics::Percent(count[label], n)) + "\n";
  }
  return out;
}

// Collects, for each output and each of the two image sets, the probabilities and the wanted
// values (1 or 0) in two lists that must stay in step.
std::string aucs(const nn::Meta& meta, const std::vector<const Item*>& all,
                 const std::vector<const Item*>& clear) {
  std::string out = "| output | AUC, all images | AUC, clear images |\n|---|---:|---:|\n";
  for (size_t i = 0; i < meta.Outputs.size(); i++) {
    out += "| " + meta.Outputs[i] + " |";
    for (const auto* set : {&all, &clear}) {
      std::vector<float> p, y;
      for (const Item* it : *set) {
        const std::optional<float> wanted = target(meta.Outputs[i], it->label);
        // Skipping an empty p keeps failed images from being indexed out of range. A p that is not
        // empty must have a value for each of the model's outputs, in the order of meta.Outputs.
        if (it->p.empty() || !wanted) continue;
        p.push_back(it->p[i]);
        y.push_back(*wanted);
      }
      out += cell(fixed(metrics::Auc(p, y), 4));
    }
    out += "\n";
  }
  return out;
}

// Bands take their low end and leave out their high end, so with clear_db 12 an image at exactly
// 12 dB is in "12 to 20 dB". They join without gap or overlap only when clear_db lies between 6
// and 20.
std::string bands(const std::vector<Item>& items, double clear_db) {
  struct Band {
    std::string name;
    double low, high;
  };
  const std::vector<Band> list = {{"below 6 dB", -1e9, 6},
                                  {"6 to " + fixed(clear_db, 0) + " dB", 6, clear_db},
                                  {fixed(clear_db, 0) + " to 20 dB", clear_db, 20},
                                  {"20 dB and above", 20, 1e9}};
  std::string out = "| SNR band | images | right | Possible … | wrong |\n|---|---:|---:|---:|---:|\n";
  for (const Band& b : list) {
    int64_t n = 0, right = 0, possible = 0;
    for (const Item& it : items) {
      // Written as a negated "inside" test so that a NaN SNR, for which both comparisons are
      // false, falls in no band.
      if (!(it.snr_db >= b.low && it.snr_db < b.high)) continue;
      n++;
      if (it.category == it.label) right++;
      if (isPossible(it.category)) possible++;
    }
    // Wrong is what remains, so a failed image counts as wrong here: of 10 images with 6 right, 3
    // Possible and 1 failed, wrong is 1 in 10. This needs right and Possible to be disjoint, which
    // holds while no label is itself a Possible category.
    out += "| " + b.name + " | " + std::to_string(n) + " | " + metrics::Percent(right, n) + " | " +
           metrics::Percent(possible, n) + " | " + metrics::Percent(n - right - possible, n) + " |\n";
  }
  return out;
}

}  // namespace

std::string Report(const nn::Meta& meta, const std::vector<Item>& items, double clear_db,
                   const std::string& note) {
  std::vector<const Item*> all, clear;
  int64_t possible = 0, right = 0, clear_right = 0, clear_possible = 0;
  int64_t clear_nonbat = 0, nonbat_target = 0, nonbat_bat = 0;
  for (const Item& it : items) {
    // The lists point into items, which must not change or go away while the tables are built.
    all.push_back(&it);
    const bool is_clear = it.snr_db >= clear_db;
    if (is_clear) clear.push_back(&it);
    if (isPossible(it.category)) possible++;
    if (it.category == it.label) right++;
    // From here on only clear images count; the totals over all images are already taken.
    if (!is_clear) continue;
    if (it.category == it.label) clear_right++;
    if (isPossible(it.category)) clear_possible++;
    if (results::ParseCategory(it.label) != results::Category::kNonBat) continue;
    clear_nonbat++;
    // A category that does not parse still counts in clear_nonbat, the "of" number, but in neither
    // of the two counts below.
    const std::optional<results::Category> got = results::ParseCategory(it.category);
    if (got && results::IsTarget(*got)) nonbat_target++;
    if (got == results::Category::kBat) nonbat_bat++;
  }
  const int64_t n = static_cast<int64_t>(items.size());
  const int64_t nc = static_cast<int64_t>(clear.size());
  std::string out = "model " + meta.Version + ", " + std::to_string(n) + " images, " +
                    std::to_string(nc) + " clear (SNR >= " + fixed(clear_db, 1) + " dB)\n";
  if (!note.empty()) out += note + "\n";
  out += "\n";
  out += "| figure | value |\n|---|---:|\n";
  out += "| clear images in the right category | " + metrics::Percent(clear_right, nc) + " (" +
         std::to_string(clear_right) + " of " + std::to_string(nc) + ") |\n";
  out += "| clear images left Possible … | " + metrics::Percent(clear_possible, nc) + " |\n";
  out += "| all images in the right category | " + metrics::Percent(right, n) + " |\n";
  out += "| all images left Possible … | " + metrics::Percent(possible, n) + " (" + std::to_string(possible) +
         ") |\n";
  out += "| clear non-bat images put in LT, ST or Both | " + std::to_string(nonbat_target) +
         " of " + std::to_string(clear_nonbat) + " |\n";
  out += "| clear non-bat images put in Bat | " + std::to_string(nonbat_bat) + " of " +
         std::to_string(clear_nonbat) + " |\n\n";
  out += "All images, true label against category:\n\n" + confusion(all) + "\n";
  out += "Clear images, true label against category:\n\n" + confusion(clear) + "\n";
  out += "Per output:\n\n" + aucs(meta, all, clear) + "\n";
  out += "By SNR band:\n\n" + bands(items, clear_db);
  // Images off a ladder give an empty text, and then the blank line before the section is left out
  // too.
  if (std::string ladder = LadderReport(items); !ladder.empty()) out += "\n" + ladder;
  return out;
}

}  // namespace evalmodel
