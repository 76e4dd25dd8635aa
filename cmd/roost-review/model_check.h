// Whether the model that made the evidence marks made the table: judged by
// the probabilities, not the Model column, since a retrained model may give
// the very same probabilities under a new name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cmd/roost-review/page.h"
#include "results/table.h"

namespace review {

struct ModelCheck {
  std::vector<std::string> table_models;  // the Model column's values, in order first met
  size_t compared = 0;  // lines whose image was shown, so whose probabilities were compared
  size_t differ = 0;    // of those, lines whose probabilities the model does not give
};

ModelCheck CheckModel(const results::Table& table, const std::vector<LineFacts>& facts);

// {"tableModels": [...], "compared": N, "differ": N} for the page.
std::string ModelCheckJson(const ModelCheck& check);

// What standard error says, "" when the model is the table's by name and
// probabilities. model is the evidence model's version.
std::string ModelCheckLines(const ModelCheck& check, const std::string& model);

}  // namespace review
