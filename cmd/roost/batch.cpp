#include "cmd/roost/batch.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/processors.h"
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

}  // namespace

row classify(const nn::Model& model, const std::string& path) {
  row r;
  auto image = ex7::Read(path);
  if (!image) {
    r.err = std::move(image.error());
    return r;
  }
  const std::vector<uint8_t> pixels = ex7::Normalise(image->steps, image->pixels);
  r.layout = std::move(image->layout);
  auto p = model.Forward(pixels, image->steps);
  if (p) {
    r.p = std::move(*p);
  } else {
    r.err = std::move(p.error());
  }
  return r;
}

int workerCount() { return base::LogicalProcessors(); }

base::Status batch(const nn::Model& model, const std::string& folder,
                   const std::string& results_path) {
  auto files = findBmps(folder);
  if (!files) return base::Fail(files.error());
  if (files->empty()) return base::Fail("no .bmp files under " + folder);
  const size_t n = files->size();
  base::WriteStderr("roost " + model.meta.Version + ": " + std::to_string(n) +
                    " .bmp files under " + folder + "\n");

  // The pool hands the indices out in list order through an unbuffered
  // queue. Each row is written by the one worker that took its index and
  // read only after every worker has been joined. Should the system allow
  // fewer threads, the ones running share the work.
  std::vector<row> rows(n);
  Progress progress(n);
  auto ran = base::ParallelFor(static_cast<int64_t>(n), workerCount(), [&](int64_t i, int) {
    rows[static_cast<size_t>(i)] = classify(model, (*files)[static_cast<size_t>(i)]);
    progress.Done();
  });
  if (!ran) return base::Fail(std::move(ran.error()));
  base::WriteStderr("\n");

  return write(results_path, folder, *files, model, rows);
}

}  // namespace roost
