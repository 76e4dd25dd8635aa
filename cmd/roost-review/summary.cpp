#include "cmd/roost-review/summary.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"

namespace review {
namespace {

constexpr std::string_view kNotRead = "not read";

// Every category roost can write, so that each has its column even at zero.
constexpr std::array<std::string_view, 9> kCategories = {
    "Bat", "Both", "LT", "Non-bat", "Possible LT", "Possible LT+ST", "Possible ST",
    "Possible bat", "ST"};

std::string groupName(const Line& line) {
  if (!line[kProblem].empty()) return std::string(kNotRead);
  if (line[kCategory].empty()) return kNoCategory;
  return line[kCategory];
}

}  // namespace

std::string MachineCategory(const Line& line) {
  const std::string& lt = line[kLt];
  const std::string& st = line[kSt];
  const std::string& bat = line[kBat];
  if (lt == "Yes" && st == "Yes") return "Both";
  if (lt == "Yes") return "LT";
  if (st == "Yes") return "ST";
  if (bat == "Yes") return "Bat";
  if (lt == "Possible" && st == "Possible") return "Possible LT+ST";
  if (lt == "Possible") return "Possible LT";
  if (st == "Possible") return "Possible ST";
  if (bat == "Possible") return "Possible bat";
  return "Non-bat";
}

Summary Summarise(const Table& table) {
  Summary summary;
  std::map<std::string, size_t> column;  // category -> index, byte order
  for (std::string_view c : kCategories) column.emplace(std::string(c), 0);
  for (const Line& line : table.lines) {
    if (line[kProblem].empty()) column.emplace(groupName(line), 0);
  }
  for (auto& [name, at] : column) {
    at = summary.groups.size();
    summary.groups.push_back(name);
  }
  const size_t not_read = summary.groups.size();
  summary.groups.emplace_back(kNotRead);

  std::map<std::string, FolderCounts> folders;
  FolderCounts all{kAllFolders, std::vector<int64_t>(summary.groups.size()), 0};
  for (const Line& line : table.lines) {
    const size_t at = line[kProblem].empty() ? column.at(groupName(line)) : not_read;
    FolderCounts& folder = folders[line[kFolder]];
    if (folder.counts.empty()) {
      folder.folder = line[kFolder];
      folder.counts.resize(summary.groups.size());
    }
    ++folder.counts[at];
    ++folder.total;
    ++all.counts[at];
    ++all.total;
    if (line[kProblem].empty() && line[kCategory] != MachineCategory(line)) {
      summary.corrected = true;
    }
  }
  for (auto& [name, counts] : folders) summary.rows.push_back(std::move(counts));
  summary.rows.push_back(std::move(all));
  return summary;
}

std::vector<std::vector<std::string>> SummaryRecords(const Summary& summary) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> header = {"Folder"};
  header.insert(header.end(), summary.groups.begin(), summary.groups.end());
  header.push_back("Total");
  header.push_back("Categories");
  records.push_back(std::move(header));
  const char* categories = summary.corrected ? "corrected" : "as classified";
  for (const FolderCounts& row : summary.rows) {
    std::vector<std::string> record = {row.folder};
    for (int64_t count : row.counts) record.push_back(std::to_string(count));
    record.push_back(std::to_string(row.total));
    record.push_back(categories);
    records.push_back(std::move(record));
  }
  return records;
}

base::Status WriteSummary(const Summary& summary, const std::string& path) {
  auto file = base::OutputFile::Create(path);
  if (!file) return base::Fail(file.error());
  if (auto bom = file->Write("\xEF\xBB\xBF"); !bom) {
    (void)file->Close();
    return bom;
  }
  base::BufferedWriter out(&*file, 4096);
  base::CsvWriter csv(&out);
  for (const auto& record : SummaryRecords(summary)) {
    std::vector<std::string_view> fields(record.begin(), record.end());
    csv.Write(fields);
  }
  if (auto flushed = csv.Flush(); !flushed) {
    (void)file->Close();  // the write error is the one worth reporting
    return flushed;
  }
  return file->Close();
}

}  // namespace review
