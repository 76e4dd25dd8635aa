#include "cmd/roost/results.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/number.h"
#include "base/stderr.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/image_path.h"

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

base::Result<std::unique_ptr<ResultsTable>> ResultsTable::Create(const std::string& results_path,
                                                                 const std::string& folder,
                                                                 const nn::Model& model) {
  // The table goes to a new file beside the old one and replaces it only
  // when complete, so a failed write leaves an earlier table whole.
  auto file = base::ReplacementFile::Create(results_path);
  if (!file) return base::Fail(file.error());
  return std::unique_ptr<ResultsTable>(
      new ResultsTable(results_path, folder, model, std::move(*file)));
}

ResultsTable::ResultsTable(const std::string& results_path, const std::string& folder,
                           const nn::Model& model, base::ReplacementFile file)
    : results_path_(results_path),
      folder_(folder),
      version_(model.meta().Version),
      pairs_{thresholds(model, "LT"), thresholds(model, "ST"), thresholds(model, "Bat")},
      file_(std::move(file)),
      out_(&file_.file(), 4096),
      csv_(&out_) {}

// The header goes with the first line, so that a table opened and given up
// (a device, to be written after the run) has written nothing.
void ResultsTable::begin() {
  if (begun_) return;
  begun_ = true;
  // Spreadsheets take the byte-order mark as the sign of UTF-8; a file that
  // cannot take it will fail at the flush anyway.
  (void)file_.file().Write("\xEF\xBB\xBF");
  csv_.Write(results::kColumnNames);
}

void ResultsTable::Add(const std::string& path, const row& r) {
  begin();
  const auto [dir, name] = results::FolderAndName(folder_, path);
  std::array<std::string_view, results::kColumnCount> fields{};  // empty unless set
  fields[results::kFolder] = dir;
  fields[results::kFilename] = name;
  fields[results::kModel] = version_;
  if (r.err) {
    summary_.Add(results::kNotRead);
    fields[results::kProblem] = r.err->message;
    csv_.Write(fields);
    lineDone();
    return;
  }
  const std::array<float, 3> p = {probability(r, 0), probability(r, 1), probability(r, 2)};
  const results::Verdicts v = results::VerdictsOf(p, pairs_);
  const std::string_view cat = results::Text(results::category(v.lt, v.st, v.bat));
  summary_.Add(cat);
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
  csv_.Write(fields);
  lineDone();
}

// What the buffer has passed on goes to the disk as the run goes on, so
// that the sync of Finish waits for little more than the last lines (a
// 5 MB table: 3.7 ms -> 0.5 ms).
void ResultsTable::lineDone() {
  constexpr int kLinesPerWriteback = 8192;
  if (++lines_ % kLinesPerWriteback == 0) file_.file().StartWriteback();
}

base::Status ResultsTable::Finish() {
  begin();
  // On a failure the temporary file is closed and removed, the target left.
  if (auto flushed = csv_.Flush(); !flushed) return flushed;
  if (auto committed = file_.Commit(); !committed) return committed;

  base::WriteStderr(summary_.Lines() + "wrote " + results_path_ + "\n");
  if (const int not_read = summary_.Count(results::kNotRead); not_read >= 1) {
    return base::Fail(std::to_string(not_read) +
                      " files could not be read as EX7 bat bmps; see the Problem column");
  }
  return {};
}

base::Status write(const std::string& results_path, const std::string& folder,
                   const std::vector<std::string>& files, const nn::Model& model,
                   const std::vector<row>& rows) {
  auto table = ResultsTable::Create(results_path, folder, model);
  if (!table) return base::Fail(table.error());
  for (size_t i = 0; i < files.size() && i < rows.size(); ++i) (*table)->Add(files[i], rows[i]);
  return (*table)->Finish();
}

}  // namespace roost
