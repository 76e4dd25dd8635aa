/*
 * Builds the JSON text that tells which models made a results table and with what thresholds.
 * KnownModels loads the model headers first, and its list is then handed to SurveyData, which
 * matches it by version against the Model column. The order of that list matters, since the first
 * match is taken.
 */
#include "cmd/roost-review/survey_data.h"

#include <map>

#include "base/fs.h"
#include "base/number.h"
#include "cmd/roost-review/script_json.h"
#include "default_model/weights.h"
#include "nn/load_file.h"
#include "nn/model.h"
#include "results/columns.h"

namespace review {

// Fails as a whole if either model cannot be loaded; the default is loaded even when weights_path
// is given.
base::Result<std::vector<nn::Meta>> KnownModels(const std::string& weights_path) {
  std::vector<nn::Meta> known;
  auto builtin = nn::Load(default_model::Weights());
  if (!builtin) return base::Fail("default model: " + builtin.error().message);
  known.push_back(builtin->meta());
  if (weights_path.empty()) return known;
  auto model = nn::LoadFile(weights_path);
  if (!model) return base::Fail(model.error());
  known.insert(known.begin(), model->meta());  // -weights wins over the default
  return known;
}

std::string SurveyData(const results::Table& table, long long table_time,
                       const std::vector<nn::Meta>& known) {
  std::vector<std::string> order;
  std::map<std::string, int64_t> lines;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string model(table.Field(i, results::kModel));
    // operator[] starts a new model at 0, so the old count is 0 only at its first line. The map
    // sorts by name; order keeps the order of appearance.
    if (lines[model]++ == 0) order.push_back(model);
  }
  std::string out = "{\"tableTime\":";
  // A negative time means that none is known; 0 is written as a time.
  out += table_time >= 0 ? std::to_string(table_time) : "null";
  out += ",\"models\":[";
  for (size_t m = 0; m < order.size(); ++m) {
    const std::string& version = order[m];
    if (m > 0) out += ',';
    out += "{\"version\":";
    AppendJsonString(&out, version);
    out += ",\"lines\":" + std::to_string(lines[version]) + ",\"thresholds\":";
    const nn::Meta* meta = nullptr;
    for (const nn::Meta& k : known) {
      if (k.Version == version) {
        meta = &k;
        break;
      }
    }
    if (meta == nullptr) {
      out += "null}";
      continue;
    }
    out += '[';
    for (size_t o = 0; o < meta->Outputs.size(); ++o) {
      const std::string& name = meta->Outputs[o];
      auto it = meta->Thresholds.find(name);
      if (o > 0) out += ',';
      out += '[';
      AppendJsonString(&out, name);
      for (int k = 0; k < 2; ++k) {
        out += ',';
        // An output without thresholds still gets its entry, with two empty strings.
        AppendJsonString(&out, it == meta->Thresholds.end() ? "" : base::FormatShortest(it->second[k]));
      }
      out += ']';
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace review
