// The results table and the per-category summary; the rules of its
// verdicts, categories and columns are those of results/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/error.h"
#include "base/replace_file.h"
#include "cmd/roost/row.h"
#include "nn/model.h"
#include "results/category_of.h"
#include "results/summary.h"

namespace roost {

// The table written a line at a time, in the order the lines are added, to
// a new file beside the results path that Finish puts in its place; the
// summary is counted on the way. Not for several threads at once.
class ResultsTable {
 public:
  // Opens the new file; fails as the open of write does.
  static base::Result<std::unique_ptr<ResultsTable>> Create(const std::string& results_path,
                                                            const std::string& folder,
                                                            const nn::Model& model);
  ResultsTable(const ResultsTable&) = delete;
  ResultsTable& operator=(const ResultsTable&) = delete;
  // Without Finish the new file is removed and the results path left alone.
  ~ResultsTable() = default;

  // When the results path is a device, written as the lines come; until
  // the first Add nothing has been written to it.
  bool in_place() const { return file_.in_place(); }

  // The line of the file at path with its row.
  void Add(const std::string& path, const row& r);

  // Flushes, puts the table in place, prints the summary and the
  // "wrote PATH" line, and fails when a write failed or any file was not
  // read, as write does.
  base::Status Finish();

 private:
  ResultsTable(const std::string& results_path, const std::string& folder,
               const nn::Model& model, base::ReplacementFile file);
  void begin();
  void lineDone();

  const std::string results_path_;
  const std::string folder_;
  const std::string version_;
  const results::ThresholdPairs pairs_;
  base::ReplacementFile file_;
  base::BufferedWriter out_;
  base::CsvWriter csv_;
  results::Summary summary_;
  bool begun_ = false;
  int64_t lines_ = 0;
};

// Writes the table for files[i] / rows[i], prints the summary and the
// "wrote PATH" line, and fails when a write failed or any file was not read.
base::Status write(const std::string& results_path, const std::string& folder,
                   const std::vector<std::string>& files, const nn::Model& model,
                   const std::vector<row>& rows);

}  // namespace roost
