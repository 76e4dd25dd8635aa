#include "cmd/roost/batch.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "base/in_order.h"
#include "base/parallel.h"
#include "base/processors.h"
#include "base/replace_file.h"
#include "base/stderr.h"
#include "cmd/roost/results.h"
#include "cmd/roost/scan.h"
#include "ex7/image.h"

namespace roost {
namespace {

// The count of finished files and its line on standard error, one mutex for
// both so that the printed counts rise strictly.
class Progress {
 public:
  explicit Progress(size_t total) : total_(total) {}

  void Done() {
    std::lock_guard lock(mu_);
    ++count_;
    if (count_ % 100 == 0 || count_ == total_) {
      char text[48];
      std::snprintf(text, sizeof text, "\r%zu/%zu", count_, total_);
      base::WriteStderr(text);
    }
  }

 private:
  std::mutex mu_;
  size_t count_ = 0;
  const size_t total_;
};

// Gives back what was taken of the budget however the image ends, so that
// no worker waits for bytes that an image's failure kept.
class BudgetShare {
 public:
  BudgetShare(base::MemoryBudget* budget, int64_t bytes) : budget_(budget), bytes_(bytes) {}
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  ~BudgetShare() {
    if (budget_ != nullptr) budget_->Give(bytes_);
  }

 private:
  base::MemoryBudget* budget_;
  int64_t bytes_;
};

row classifyFile(const nn::Model& model, const std::string& path, base::MemoryBudget* budget) {
  row r;
  auto file = ex7::ImageFile::Open(path);
  if (!file) {
    r.err = std::move(file.error());
    return r;
  }
  // The pixels and their normalised copy; the file's rows are read through
  // a small block, and the forward pass's working set is the model's.
  const int64_t steps = file->steps();
  const int64_t bytes = 2 * ex7::kBins * steps;
  if (budget != nullptr && !budget->Take(bytes)) {
    r.err = ex7::OutOfMemory(steps);
    return r;
  }
  const BudgetShare share(budget, bytes);
  try {
    auto image = file->ReadPixels();
    if (!image) {
      r.err = std::move(image.error());
    } else {
      std::vector<uint8_t> pixels = ex7::Normalise(image->steps, image->pixels);
      std::vector<uint8_t>().swap(image->pixels);
      r.layout = std::move(image->layout);
      auto p = model.Forward(pixels, image->steps);
      if (p) {
        r.p = std::move(*p);
      } else {
        r.err = std::move(p.error());
      }
    }
  } catch (const std::bad_alloc&) {
    r = row{};
    r.err = ex7::OutOfMemory(steps);
  }
  return r;
}

// The table opened before the workers start, so that its lines go out
// while the run goes on. Null when it is written after the run instead: an
// open that fails is tried again there and reported where the run reports
// it, and a device (a terminal, say) gets the table after the progress line.
std::unique_ptr<ResultsTable> openTable(const std::string& results_path,
                                        const std::string& folder, const nn::Model& model) {
  auto table = ResultsTable::Create(results_path, folder, model);
  if (!table || (*table)->in_place()) return nullptr;
  return std::move(*table);
}

// The rows of a table written after the run.
std::vector<row> takeRows(std::vector<std::unique_ptr<row>>& rows) {
  std::vector<row> taken;
  taken.reserve(rows.size());
  for (std::unique_ptr<row>& r : rows) taken.push_back(std::move(*r));
  return taken;
}

}  // namespace

// An allocation that fails outside the pixels (the headers, a message)
// leaves the image "out of memory" too; the run goes on.
row classify(const nn::Model& model, const std::string& path, base::MemoryBudget* budget) {
  try {
    return classifyFile(model, path, budget);
  } catch (const std::bad_alloc&) {
    row r;
    r.err = base::Error{std::string(ex7::ErrOutOfMemory.message), &ex7::ErrOutOfMemory};
    return r;
  }
}

int workerCount() { return base::LogicalProcessors(); }

base::Status batch(const nn::Model& model, const std::string& folder,
                   const std::string& results_path) {
  auto files = findBmps(folder);
  if (!files) return base::Fail(files.error());
  if (files->empty()) return base::Fail("no .bmp files under " + folder);
  if (auto own = base::RefuseInputAsOutput(results_path, *files); !own) return own;
  const size_t n = files->size();
  base::WriteStderr("roost " + model.meta().Version + ": " + std::to_string(n) +
                    " .bmp files under " + folder + "\n");

  // The workers take the indices in list order from one counter. Each row
  // is made by the one worker that took its index; its line is written by
  // whichever worker finds it next in line, and the row and the path are
  // then dropped, so that the main thread neither makes nor frees them.
  // Should the system allow fewer threads, the ones running share the work.
  std::vector<std::unique_ptr<row>> rows(n);
  std::unique_ptr<ResultsTable> table = openTable(results_path, folder, model);
  base::InOrder lines(static_cast<int64_t>(n), [&](int64_t i) {
    const auto k = static_cast<size_t>(i);
    table->Add((*files)[k], *rows[k]);
    rows[k].reset();
    std::string().swap((*files)[k]);
  });
  base::MemoryBudget budget(base::ImageMemoryBudget());
  Progress progress(n);
  auto ran = base::ParallelFor(static_cast<int64_t>(n), workerCount(), [&](int64_t i, int) {
    const auto k = static_cast<size_t>(i);
    rows[k] = std::make_unique<row>(classify(model, (*files)[k], &budget));
    progress.Done();
    if (table != nullptr) lines.Ready(i);
  });
  if (!ran) return base::Fail(std::move(ran.error()));
  base::WriteStderr("\n");

  if (table == nullptr) return write(results_path, folder, *files, model, takeRows(rows));
  return table->Finish();
}

}  // namespace roost
