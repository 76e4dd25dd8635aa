/*
 * Sums up how far the evidence model's probabilities agree with the table's and words the result
 * for the page and for standard error. CheckModel only counts: the comparison itself has already
 * been made and is read from each line's matches_table. ModelCheckLines then chooses among four
 * outcomes, from whether any line differs and whether the table names another model.
 */
#include "cmd/roost-review/model_check.h"

#include <algorithm>

#include "cmd/roost-review/script_json.h"
#include "results/columns.h"

namespace review {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

ModelCheck CheckModel(const results::Table& table, const std::vector<LineFacts>& facts) {
  ModelCheck check;
  for (size_t i = 0; i < facts.size() && i < table.size(); ++i) {
    // Lines without a cleaned image are left out altogether, so their model names are not
    // collected either.
    if (!facts[i].cleaned) continue;
    ++check.compared;
    if (!facts[i].matches_table) ++check.differ;
    const std::string model(table.Field(i, results::kModel));
    auto& names = check.table_models;
    // The linear search keeps the names unique and in the order they were met.
    if (std::find(names.begin(), names.end(), model) == names.end()) names.push_back(model);
  }
  return check;
}

std::string ModelCheckJson(const ModelCheck& check) {
  std::string out = "{\"tableModels\":[";
  for (size_t m = 0; m < check.table_models.size(); ++m) {
    if (m > 0) out += ',';
    AppendJsonString(&out, check.table_models[m]);
  }
  out += "],\"compared\":" + std::to_string(check.compared) +
         ",\"differ\":" + std::to_string(check.differ) + "}";
  return out;
}

std::string ModelCheckLines(const ModelCheck& check, const std::string& model) {
  std::vector<std::string> others;
  for (const std::string& name : check.table_models) {
    if (name != model) others.push_back(name);
  }
  const std::string named = joined(others);
  if (check.differ > 0) {
    std::string text = std::to_string(check.differ) + " of " + std::to_string(check.compared) +
                       " images give other probabilities with model " + model +
                       " than the table's";
    // The probabilities differ although no other name was found, so the name alone can't tell the
    // two models apart.
    if (others.empty()) {
      return text + ", though the table names " + model + " too: it was made with another "
             "model of that name, or changed since (give the model with -weights FILE)\n";
    }
    return text + "; the table was made with model " + named + ": give its weights with "
           "-weights FILE, so that the evidence marks are its own\n";
  }
  // From here on no compared line differs. If none was compared, CheckModel collected no names, so
  // others is empty and nothing is said.
  if (others.empty()) return "";
  return "the table names model " + named + ", not " + model + ", but " + model +
         " gives the table's probabilities for all " + std::to_string(check.compared) +
         " images shown, so its evidence marks hold; give " + named +
         "'s weights with -weights FILE to see its own\n";
}

}  // namespace review
