/*
 * Builds the loudness ladder section of the report. LadderReport keeps the items that have both a
 * scene and a level, then passes pointers to them to two independent counts: levels() groups them
 * by level for the table of shares, and scenes() groups them by scene to find categories that
 * change or get worse. Neither depends on the order of the items.
 */
#include "cmd/roost-eval/ladder.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "metrics/percent.h"
#include "results/category.h"

namespace evalmodel {
namespace {

struct Tally {
  int64_t n = 0, right = 0;
};

// One table cell after the ones before it: " text |", built by appending
// (GCC 12 warns wrongly of "text" + a string, -Wrestrict).
std::string cell(const std::string& text) {
  std::string out = " ";
  out += text;
  out += " |";
  return out;
}

// %g drops trailing zeros, so 10.0 gives "10 dB" and 7.5 gives "7.5 dB".
std::string levelText(double level_db) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g dB", level_db);
  return buf;
}

// The share per level: all images, then each label that occurs.
std::string levels(const std::vector<const Item*>& rungs) {
  // Levels are grouped by exact value and come out in ascending order. A NaN key would break the
  // map's ordering, which is why LadderReport drops such items first.
  std::map<double, std::map<std::string, Tally>> by_level;  // "" for all labels
  std::set<std::string> labels;
  for (const Item* it : rungs) {
    for (const std::string& key : {std::string(), it->label}) {
      Tally& t = by_level[it->level_db][key];
      t.n++;
      if (it->category == it->label) t.right++;
    }
    labels.insert(it->label);
  }
  std::vector<std::string> kinds;
  for (results::Category c : results::kLabelCategories) {
    // erase returns how many labels it removed, so it tests for the label and also leaves in the
    // set just those outside kLabelCategories.
    if (labels.erase(std::string(results::Text(c)))) kinds.emplace_back(results::Text(c));
  }
  kinds.insert(kinds.end(), labels.begin(), labels.end());  // none once labels are read
  std::string out = "| level | images | right |";
  for (const std::string& k : kinds) out += cell(k);
  out += "\n|---|---:|---:|";
  for (size_t i = 0; i < kinds.size(); i++) out += "---:|";
  out += "\n";
  for (auto& [level, tallies] : by_level) {
    const Tally& all = tallies[""];
    out += "|";
    out += cell(levelText(level)) + cell(std::to_string(all.n)) + cell(metrics::Percent(all.right, all.n));
    // A label with no image at this level gets an empty tally from operator[], so Percent must
    // accept a count of 0.
    for (const std::string& k : kinds) out += cell(metrics::Percent(tallies[k].right, tallies[k].n));
    out += "\n";
  }
  return out;
}

struct SceneCounts {
  int64_t scenes = 0, worse = 0, changed = 0;
};

// A scene gets worse when one of its images is wrong at a level above one
// where another is right.
SceneCounts scenes(const std::vector<const Item*>& rungs) {
  std::map<int64_t, std::vector<const Item*>> by_scene;
  for (const Item* it : rungs) by_scene[*it->scene].push_back(it);
  SceneCounts counts;
  for (const auto& [scene, images] : by_scene) {
    counts.scenes++;
    // Infinity stands for a scene that is right nowhere: no level lies above it, so such a scene
    // cannot count as worse.
    double lowest_right = std::numeric_limits<double>::infinity();
    std::set<std::string> categories;
    for (const Item* it : images) {
      if (it->category == it->label) lowest_right = std::min(lowest_right, it->level_db);
      categories.insert(it->category);
    }
    bool worse = false;
    // Needs its own pass, as lowest_right is final only once all images are seen. Right at 10 and
    // 20 dB but wrong at 30 gives 30 > 10, so worse; wrong at 10 and right from 20 up does not.
    for (const Item* it : images) worse |= it->category != it->label && it->level_db > lowest_right;
    counts.worse += worse;
    // Counts a change between two wrong categories too.
    counts.changed += categories.size() > 1;
  }
  return counts;
}

}  // namespace

std::string LadderReport(const std::vector<Item>& items) {
  std::vector<const Item*> rungs;
  for (const Item& it : items) {
    // scenes() dereferences the scene unchecked and relies on this test.
    if (it.scene && !std::isnan(it.level_db)) rungs.push_back(&it);
  }
  if (rungs.empty()) return "";
  const SceneCounts counts = scenes(rungs);
  std::string of = " of ";
  of += std::to_string(counts.scenes);
  of += " scenes";
  std::string out = "Loudness ladder, share in the right category by level:\n\n";
  out += levels(rungs);
  out += "\n| scenes | count |\n|---|---:|\n";
  out += "| right at one level and wrong at a louder one |" + cell(std::to_string(counts.worse) + of);
  out += "\n| whose category changes from one level to another |" +
         cell(std::to_string(counts.changed) + of);
  out += "\n";
  return out;
}

}  // namespace evalmodel
