#include "cmd/roost/results.h"

#include <array>
#include <cmath>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"
#include "base/number.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "results/category.h"
#include "results/category_of.h"
#include "results/columns.h"
#include "results/image_path.h"
#include "results/summary.h"
#include "results/verdict.h"

namespace roost {
namespace {

std::array<float, 2> thresholds(const nn::Model& model, const std::string& output) {
  auto it = model.meta().Thresholds.find(output);
  if (it == model.meta().Thresholds.end()) return {NAN, NAN};  // Load never lets this happen
  return it->second;
}

// A missing probability reads as not-a-number, so a short row cannot be read
// past its end.
float probability(const row& r, size_t i) { return i < r.p.size() ? r.p[i] : NAN; }

}  // namespace

base::Status write(const std::string& results_path, const std::string& folder,
                   const std::vector<std::string>& files, const nn::Model& model,
                   const std::vector<row>& rows) {
  // The table goes to a new file beside the old one and replaces it only
  // when complete, so a failed write leaves an earlier table whole.
  auto file = base::ReplacementFile::Create(results_path);
  if (!file) return base::Fail(file.error());
  // Spreadsheets take the byte-order mark as the sign of UTF-8; a file that
  // cannot take it will fail at the flush anyway.
  (void)file->file().Write("\xEF\xBB\xBF");

  base::BufferedWriter out(&file->file(), 4096);
  base::CsvWriter csv(&out);
  csv.Write(results::kColumnNames);

  const std::string& version = model.meta().Version;
  const results::ThresholdPairs pairs = {thresholds(model, "LT"), thresholds(model, "ST"),
                                         thresholds(model, "Bat")};
  results::Summary summary;
  for (size_t i = 0; i < files.size() && i < rows.size(); ++i) {
    const auto [dir, name] = results::FolderAndName(folder, files[i]);
    const row& r = rows[i];
    std::array<std::string_view, results::kColumnCount> fields{};  // empty unless set
    fields[results::kFolder] = dir;
    fields[results::kFilename] = name;
    fields[results::kModel] = version;
    if (r.err) {
      summary.Add(results::kNotRead);
      fields[results::kProblem] = r.err->message;
      csv.Write(fields);
      continue;
    }
    const std::array<float, 3> p = {probability(r, 0), probability(r, 1), probability(r, 2)};
    const results::Verdicts v = results::VerdictsOf(p, pairs);
    const std::string_view cat = results::Text(results::category(v.lt, v.st, v.bat));
    summary.Add(cat);
    const std::string f_lt = base::FormatFixed3(p[0]);
    const std::string f_st = base::FormatFixed3(p[1]);
    const std::string f_bat = base::FormatFixed3(p[2]);
    fields[results::kCategory] = cat;
    fields[results::kLt] = results::Text(v.lt);
    fields[results::kSt] = results::Text(v.st);
    fields[results::kPLt] = f_lt;
    fields[results::kPSt] = f_st;
    fields[results::kLayout] = r.layout;
    fields[results::kBat] = results::Text(results::batCall(v.lt, v.st, v.bat));
    fields[results::kPBat] = f_bat;
    csv.Write(fields);
  }

  // On a failure the temporary file is closed and removed, the target left.
  if (auto flushed = csv.Flush(); !flushed) return flushed;
  if (auto committed = file->Commit(); !committed) return committed;

  base::WriteStderr(summary.Lines() + "wrote " + results_path + "\n");
  if (const int not_read = summary.Count(results::kNotRead); not_read >= 1) {
    return base::Fail(std::to_string(not_read) +
                      " files could not be read as EX7 bat bmps; see the Problem column");
  }
  return {};
}

}  // namespace roost
