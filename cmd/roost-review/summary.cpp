#include "cmd/roost-review/summary.h"

#include <algorithm>
#include <map>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/summary.h"
#include "results/verdict.h"

namespace review {
namespace {

results::Verdict verdictOf(std::string_view text) {
  if (text == results::Text(results::Verdict::kYes)) return results::Verdict::kYes;
  if (text == results::Text(results::Verdict::kNo)) return results::Verdict::kNo;
  return results::Verdict::kPossible;
}

std::string groupName(const results::Table& table, size_t line) {
  const std::string_view group =
      results::GroupOf(table.Field(line, results::kProblem), table.Field(line, results::kCategory));
  return group.empty() ? kNoCategory : std::string(group);
}

// A site's total, "<site>/(all folders)", for each first folder level that
// has folders below it. In byte order it comes just before the site's folders.
// Where a Folder's first level ends: at its first separator, "\\" or "/" on
// Windows (a table may come from either system), "/" elsewhere.
size_t firstSeparator(const std::string& name) {
  const auto at = std::find_if(name.begin(), name.end(), base::IsSeparator);
  return at == name.end() ? std::string::npos : static_cast<size_t>(at - name.begin());
}

void addSites(std::map<std::string, FolderCounts, std::less<>>* folders, size_t groups) {
  std::map<std::string, FolderCounts> sites;
  for (const auto& [name, row] : *folders) {
    const size_t cut = firstSeparator(name);
    if (cut == std::string::npos) continue;
    const std::string site = name.substr(0, cut + 1) + kAllFolders;
    auto [it, added] = sites.try_emplace(site, FolderCounts{site, std::vector<int64_t>(groups), 0});
    for (size_t g = 0; g < groups; ++g) it->second.counts[g] += row.counts[g];
    it->second.total += row.total;
  }
  for (const auto& [name, row] : *folders) {
    if (firstSeparator(name) != std::string::npos) continue;
    // Images right in a site's own folder belong to its total too, whichever
    // separator its folders below were written with.
    auto it = sites.find(name + base::kSeparator + kAllFolders);
    if (it == sites.end()) it = sites.find(name + "/" + kAllFolders);
    if (it == sites.end()) continue;
    for (size_t g = 0; g < groups; ++g) it->second.counts[g] += row.counts[g];
    it->second.total += row.total;
  }
  for (auto& [name, row] : sites) folders->emplace(name, std::move(row));
}

}  // namespace

std::string_view MachineCategory(const results::Table& table, size_t line) {
  return results::Text(results::category(verdictOf(table.Field(line, results::kLt)),
                                         verdictOf(table.Field(line, results::kSt)),
                                         verdictOf(table.Field(line, results::kBat))));
}

Summary Summarise(const results::Table& table) {
  Summary summary;
  // Every category has its column, even at zero; then any other text, all
  // in byte order; "not read" last.
  std::map<std::string, size_t> column;
  for (results::Category c : results::kCategories) column.emplace(results::Text(c), 0);
  for (size_t i = 0; i < table.size(); ++i) {
    if (table.Field(i, results::kProblem).empty()) column.emplace(groupName(table, i), 0);
  }
  for (auto& [name, at] : column) {
    at = summary.groups.size();
    summary.groups.push_back(name);
  }
  const size_t not_read = summary.groups.size();
  summary.groups.emplace_back(results::kNotRead);

  std::map<std::string, FolderCounts, std::less<>> folders;
  FolderCounts all{kAllFolders, std::vector<int64_t>(summary.groups.size()), 0};
  for (size_t i = 0; i < table.size(); ++i) {
    const bool read = table.Field(i, results::kProblem).empty();
    const size_t at = read ? column.at(groupName(table, i)) : not_read;
    const std::string_view name = table.Field(i, results::kFolder);
    auto it = folders.find(name);
    if (it == folders.end()) {
      it = folders.emplace(std::string(name),
                           FolderCounts{std::string(name),
                                        std::vector<int64_t>(summary.groups.size()), 0}).first;
    }
    for (FolderCounts* row : {&it->second, &all}) {
      ++row->counts[at];
      ++row->total;
    }
    if (read && table.Field(i, results::kCategory) != MachineCategory(table, i)) {
      summary.corrected = true;
    }
  }
  addSites(&folders, summary.groups.size());
  for (auto& [name, counts] : folders) summary.rows.push_back(std::move(counts));
  summary.rows.push_back(std::move(all));
  return summary;
}

std::vector<std::vector<std::string>> SummaryRecords(const Summary& summary) {
  std::vector<std::vector<std::string>> records;
  // Folder names and category texts come from the table; a spreadsheet
  // must not take one for a formula.
  std::vector<std::string> header = {"Folder"};
  for (const std::string& group : summary.groups) header.push_back(base::NeutraliseFormula(group));
  header.push_back("Total");
  header.push_back("Categories");
  records.push_back(std::move(header));
  const char* categories = summary.corrected ? "corrected" : "as classified";
  for (const FolderCounts& row : summary.rows) {
    std::vector<std::string> record = {base::NeutraliseFormula(row.folder)};
    for (int64_t count : row.counts) record.push_back(std::to_string(count));
    record.push_back(std::to_string(row.total));
    record.push_back(categories);
    records.push_back(std::move(record));
  }
  return records;
}

base::Status WriteSummary(const Summary& summary, const std::string& path) {
  auto file = base::ReplacementFile::Create(path);
  if (!file) return base::Fail(file.error());
  if (auto bom = file->file().Write("\xEF\xBB\xBF"); !bom) return bom;
  base::BufferedWriter out(&file->file(), 4096);
  base::CsvWriter csv(&out);
  for (const auto& record : SummaryRecords(summary)) {
    std::vector<std::string_view> fields(record.begin(), record.end());
    csv.Write(fields);
  }
  if (auto flushed = csv.Flush(); !flushed) return flushed;  // the old file stays
  return file->Commit();
}

}  // namespace review
