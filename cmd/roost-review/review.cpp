#include "cmd/roost-review/review.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "base/fs.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/page.h"
#include "cmd/roost-review/summary.h"
#include "cmd/roost-review/survey_data.h"
#include "results/columns.h"

namespace review {

std::string DefaultPagePath(const std::string& table_path) {
  auto [dir, name] = base::Split(table_path);
  return dir + kDefaultPage;
}

results::Summary CountGroups(const results::Table& table) {
  results::Summary summary;
  for (size_t i = 0; i < table.size(); ++i) {
    summary.Add(results::GroupOf(table.Field(i, results::kProblem),
                                 table.Field(i, results::kCategory)));
  }
  return summary;
}

base::Status WriteSummaryOnly(const std::string& table_path, const std::string& summary_path) {
  if (auto own = base::RefuseInputAsOutput(summary_path, {table_path}); !own) return own;
  auto table = results::ReadTable(table_path, results::kColumnNames);
  if (!table) return base::Fail(std::move(table.error()));
  if (auto written = WriteSummary(Summarise(*table), summary_path); !written) return written;
  base::WriteStderr("wrote " + summary_path + "\n");
  return {};
}

base::Status Review(const std::string& table_path, const std::string& page_path,
                    const SurveyOptions& survey) {
  const std::string summary_path = base::Split(page_path).first + kDefaultSummary;
  for (const std::string& output : {page_path, summary_path}) {
    if (auto own = base::RefuseInputAsOutput(output, {table_path}); !own) return own;
  }
  auto table = results::ReadTable(table_path, results::kColumnNames);
  if (!table) return base::Fail(std::move(table.error()));
  auto known = KnownModels(survey.weights);
  if (!known) return base::Fail(known.error());
  const std::string survey_data =
      SurveyData(*table, base::ModifiedTime(table_path).value_or(-1), *known);

  PageInfo info;
  info.table_name = base::Split(table_path).second;
  info.prefix = TablePrefix(page_path, table_path);

  auto file = base::ReplacementFile::Create(page_path);
  if (!file) return base::Fail(file.error());
  std::optional<base::Error> failed;  // the first write error; later pieces are dropped
  WritePage(*table, info, [&](std::string_view piece) {
    if (failed) return;
    if (auto written = file->file().Write(piece); !written) failed = written.error();
  }, survey_data);
  if (failed) return base::Fail(*failed);  // the temporary file goes, the old page stays
  if (auto committed = file->Commit(); !committed) return committed;
  if (auto written = WriteSummary(Summarise(*table), summary_path); !written) return written;
  // The same lines as roost's own summary, so the two can be compared.
  base::WriteStderr(CountGroups(*table).Lines() + "wrote " + page_path + "\nwrote " +
                    summary_path + "\n");
  return {};
}

}  // namespace review
