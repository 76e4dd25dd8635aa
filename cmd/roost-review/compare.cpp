/*
 * Matches the lines of an old results table with those of a new one and puts the outcome into
 * words twice: as JSON for the page and as one line of text. Compare indexes the old table by key,
 * walks the new table flagging each old entry it meets, then counts the entries left unflagged.
 * The two formatters only read the Comparison it returns. ComparisonLine looks up new groups by
 * the line numbers kept in changes, so it needs the same new table that Compare was given.
 */
#include "cmd/roost-review/compare.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "base/path.h"
#include "cmd/roost-review/script_json.h"
#include "results/columns.h"
#include "results/summary.h"

namespace review {
namespace {

// The NUL between the two parts keeps folder "a" with file "bc" apart from folder "ab" with file
// "c"; joined directly, both would be "abc".
std::string keyOf(const results::Table& table, size_t line) {
  std::string key(table.Field(line, results::kFolder));
  key.push_back('\0');
  key += table.Field(line, results::kFilename);
  return key;
}

std::string groupOf(const results::Table& table, size_t line) {
  return std::string(results::GroupOf(table.Field(line, results::kProblem),
                                      table.Field(line, results::kCategory)));
}

}  // namespace

base::Result<Comparison> Compare(const std::string& old_path, const results::Table& now) {
  auto old = results::ReadTable(old_path, results::kColumnNames);
  if (!old) return base::Fail("-compare " + old_path + ": " + old.error().message);
  // Each old line's group, and whether a new line has matched it.
  std::unordered_map<std::string, std::pair<std::string, bool>> old_groups;
  old_groups.reserve(old->size());
  for (size_t i = 0; i < old->size(); ++i) {
    // When the old table repeats a key, try_emplace keeps the first line's group and ignores the
    // later ones, so only_old counts distinct keys.
    old_groups.try_emplace(keyOf(*old, i), groupOf(*old, i), false);
  }
  Comparison comparison;
  comparison.old_name = base::Split(old_path).second;
  for (size_t i = 0; i < now.size(); ++i) {
    auto it = old_groups.find(keyOf(now, i));
    if (it == old_groups.end()) {
      ++comparison.only_new;
      continue;
    }
    // New lines that repeat a key all match the same old entry and each adds to matched.
    ++comparison.matched;
    it->second.second = true;
    if (it->second.first != groupOf(now, i)) comparison.changes.emplace_back(i, it->second.first);
  }
  for (const auto& [key, group] : old_groups) comparison.only_old += group.second ? 0 : 1;
  return comparison;
}

std::string ComparisonJson(const Comparison& comparison, const std::string& new_name) {
  std::string out = "{\"old\":";
  AppendJsonString(&out, comparison.old_name);
  out += ",\"new\":";
  AppendJsonString(&out, new_name);
  out += ",\"matched\":" + std::to_string(comparison.matched) +
         ",\"onlyNew\":" + std::to_string(comparison.only_new) +
         ",\"onlyOld\":" + std::to_string(comparison.only_old) + ",\"changes\":[";
  for (size_t k = 0; k < comparison.changes.size(); ++k) {
    if (k > 0) out += ',';
    // A change is the new table's line index from 0 and the old group, such as [3,"LT"]; the new
    // group is not written.
    out += '[' + std::to_string(comparison.changes[k].first) + ',';
    AppendJsonString(&out, comparison.changes[k].second);
    out += ']';
  }
  return out + "]}";
}

std::string ComparisonLine(const Comparison& comparison, const results::Table& now) {
  std::map<std::pair<std::string, std::string>, size_t> pairs;
  for (const auto& [line, old_group] : comparison.changes) ++pairs[{old_group, groupOf(now, line)}];
  std::vector<std::pair<std::pair<std::string, std::string>, size_t>> ranked(pairs.begin(), pairs.end());
  // The map hands the pairs over sorted by old and then new group, and the stable sort keeps that
  // order among equal counts, so the text does not vary between runs. Two LT to ST and one LT to
  // Bat read " (LT -> ST 2, LT -> Bat 1)".
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text = "compared with " + comparison.old_name + ": " +
                     std::to_string(comparison.changes.size()) + " of " +
                     std::to_string(comparison.matched) + " images changed category";
  for (size_t k = 0; k < ranked.size(); ++k) {
    text += k == 0 ? " (" : ", ";
    text += ranked[k].first.first + " -> " + ranked[k].first.second + " " +
            std::to_string(ranked[k].second);
  }
  if (!ranked.empty()) text += ")";
  if (comparison.only_new > 0) text += "; " + std::to_string(comparison.only_new) + " not in " + comparison.old_name;
  if (comparison.only_old > 0) {
    text += "; " + std::to_string(comparison.only_old) + " of " + comparison.old_name + " not in this table";
  }
  return text + "\n";
}

}  // namespace review
