#include "cmd/roost/results.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"
#include "base/number.h"
#include "base/path.h"
#include "base/stderr.h"

namespace roost {
namespace {

constexpr char kNotRead[] = "not read";

// Folder and Filename of a file: its path relative to the folder, split after
// the last separator, the directory part without that separator.
std::pair<std::string, std::string> folderAndName(const std::string& folder,
                                                  const std::string& path) {
  auto rel = base::Rel(folder, path);
  auto [dir, name] = base::Split(rel ? *rel : path);
  if (!dir.empty() && base::IsSeparator(dir.back())) dir.pop_back();
  return {dir, name};
}

std::array<float, 2> thresholds(const nn::Model& model, const std::string& output) {
  auto it = model.meta().Thresholds.find(output);
  if (it == model.meta().Thresholds.end()) return {NAN, NAN};  // Load never lets this happen
  return it->second;
}

// A missing probability reads as not-a-number, so a short row cannot be read
// past its end.
float probability(const row& r, size_t i) { return i < r.p.size() ? r.p[i] : NAN; }

void printSummary(const std::map<std::string, int>& counts, const std::string& results_path) {
  for (const auto& [key, count] : counts) {
    char line[128];
    std::snprintf(line, sizeof line, "  %-15s %d\n", key.c_str(), count);
    base::WriteStderr(line);
  }
  base::WriteStderr("wrote " + results_path + "\n");
}

}  // namespace

std::string_view band(float p, std::array<float, 2> no_yes) {
  if (p >= no_yes[1]) return "Yes";
  if (p < no_yes[0]) return "No";
  return "Possible";
}

std::string_view category(std::string_view lt, std::string_view st, std::string_view bat) {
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

std::string_view batCall(std::string_view lt, std::string_view st, std::string_view bat) {
  if (lt == "Yes" || st == "Yes" || bat == "Yes") return "Yes";
  if (lt == "No" && st == "No" && bat == "No") return "No";
  return "Possible";
}

base::Status write(const std::string& results_path, const std::string& folder,
                   const std::vector<std::string>& files, const nn::Model& model,
                   const std::vector<row>& rows) {
  auto file = base::OutputFile::Create(results_path);
  if (!file) return base::Fail(file.error());
  // Spreadsheets take the byte-order mark as the sign of UTF-8; a file that
  // cannot take it will fail at the flush anyway.
  (void)file->Write("\xEF\xBB\xBF");

  base::BufferedWriter out(&*file, 4096);
  base::CsvWriter csv(&out);
  csv.Write({"Folder", "Filename", "Category", "LT", "ST", "p_LT", "p_ST", "Layout", "Problem",
             "Model", "Bat", "p_Bat"});

  const std::string& version = model.meta().Version;
  const auto lt_pair = thresholds(model, "LT");
  const auto st_pair = thresholds(model, "ST");
  const auto bat_pair = thresholds(model, "Bat");
  std::map<std::string, int> counts;  // ordered by bytes, as the summary wants
  for (size_t i = 0; i < files.size() && i < rows.size(); ++i) {
    const auto [dir, name] = folderAndName(folder, files[i]);
    const row& r = rows[i];
    if (r.err) {
      ++counts[kNotRead];
      csv.Write({dir, name, "", "", "", "", "", "", r.err->message, version, "", ""});
      continue;
    }
    const float p_lt = probability(r, 0), p_st = probability(r, 1), p_bat = probability(r, 2);
    const std::string_view lt = band(p_lt, lt_pair);
    const std::string_view st = band(p_st, st_pair);
    const std::string_view bat = band(p_bat, bat_pair);
    const std::string_view cat = category(lt, st, bat);
    ++counts[std::string(cat)];
    const std::string f_lt = base::FormatFixed3(p_lt);
    const std::string f_st = base::FormatFixed3(p_st);
    const std::string f_bat = base::FormatFixed3(p_bat);
    csv.Write({dir, name, cat, lt, st, f_lt, f_st, r.layout, "", version, batCall(lt, st, bat),
               f_bat});
  }

  if (auto flushed = csv.Flush(); !flushed) {
    (void)file->Close();  // the write error is the one worth reporting
    return flushed;
  }
  if (auto closed = file->Close(); !closed) return closed;

  printSummary(counts, results_path);
  const auto not_read = counts.find(kNotRead);
  if (not_read != counts.end() && not_read->second >= 1) {
    return base::Fail(std::to_string(not_read->second) +
                      " files could not be read as EX7 bat bmps; see the Problem column");
  }
  return {};
}

}  // namespace roost
