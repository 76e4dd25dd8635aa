// What the page's summary and printable report say beyond the lines: the
// table's date and, for each model named in the Model column, its
// thresholds when the model is known (the compiled-in default or -weights).
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "results/table.h"
#include "nn/model.h"

namespace review {

// The default model's header and, when weights_path is not empty, that
// file's: the models whose thresholds the report can show.
base::Result<std::vector<nn::Meta>> KnownModels(const std::string& weights_path);

// {"tableTime": seconds since 1970 UTC or null, "models": [{"version",
// "lines", "thresholds": [[output, no, yes]...] or null}...]}, the models in
// the order they first appear in the table.
// The table is one read with results::kColumnNames.
std::string SurveyData(const results::Table& table, long long table_time,
                       const std::vector<nn::Meta>& known);

}  // namespace review
