#include "cmd/roost-review/review.h"

#include <cstdio>

#include "base/fs.h"
#include "base/path.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/page.h"
#include "cmd/roost-review/summary.h"
#include "cmd/roost-review/survey_data.h"
#include "cmd/roost-review/table.h"

namespace review {
namespace {

// The same lines as roost's own summary, so the two can be compared.
void printSummary(const Table& table, const std::string& page_path) {
  for (const auto& [group, count] : CountGroups(table)) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-15s %d\n", group.c_str(), count);
    std::fputs(line, stderr);
  }
  std::fputs(("wrote " + page_path + "\n").c_str(), stderr);
}

}  // namespace

std::string DefaultPagePath(const std::string& table_path) {
  auto [dir, name] = base::Split(table_path);
  return dir + kDefaultPage;
}

namespace {

base::Result<Table> readTable(const std::string& table_path) {
  auto bytes = base::ReadFile(table_path);
  if (!bytes) return base::Fail(bytes.error());
  auto table = ParseTable(*bytes);
  if (!table) return base::Fail(table_path + ": " + table.error().message);
  return table;
}

}  // namespace

base::Status WriteSummaryOnly(const std::string& table_path, const std::string& summary_path) {
  auto table = readTable(table_path);
  if (!table) return base::Fail(table.error());
  if (auto written = WriteSummary(Summarise(*table), summary_path); !written) return written;
  std::fputs(("wrote " + summary_path + "\n").c_str(), stderr);
  return {};
}

base::Status Review(const std::string& table_path, const std::string& page_path,
                    const SurveyOptions& survey) {
  auto table = readTable(table_path);
  if (!table) return base::Fail(table.error());
  auto known = KnownModels(survey.weights);
  if (!known) return base::Fail(known.error());
  auto table_time = base::ModifiedTime(table_path);

  PageInfo info;
  info.table_name = base::Split(table_path).second;
  info.prefix = TablePrefix(page_path, table_path);

  const std::string page =
      RenderPage(*table, info, SurveyData(*table, table_time.value_or(-1), *known));

  auto file = base::OutputFile::Create(page_path);
  if (!file) return base::Fail(file.error());
  if (auto written = file->Write(page); !written) {
    (void)file->Close();  // the write error is the one worth reporting
    return written;
  }
  if (auto closed = file->Close(); !closed) return closed;
  const std::string summary_path = base::Split(page_path).first + kDefaultSummary;
  if (auto written = WriteSummary(Summarise(*table), summary_path); !written) return written;
  printSummary(*table, page_path);
  std::fputs(("wrote " + summary_path + "\n").c_str(), stderr);
  return {};
}

}  // namespace review
