#include "cmd/roost/batch.h"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/processors.h"
#include "base/stderr.h"
#include "cmd/roost/job_queue.h"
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

void work(const nn::Model& model, const std::vector<std::string>& files, JobQueue& queue,
          std::vector<row>& rows, Progress& progress) {
  while (auto i = queue.Take()) {
    rows[*i] = classify(model, files[*i]);
    progress.Done();
  }
}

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
  base::WriteStderr("roost " + model.meta().Version + ": " + std::to_string(n) +
                    " .bmp files under " + folder + "\n");

  // Each row is written by the one worker that took its index and read only
  // after every worker has been joined.
  std::vector<row> rows(n);
  JobQueue queue;
  Progress progress(n);
  std::vector<std::thread> workers;
  const int count = workerCount();
  workers.reserve(count);
  for (int w = 0; w < count; ++w) {
    try {
      workers.emplace_back(work, std::cref(model), std::cref(*files), std::ref(queue),
                           std::ref(rows), std::ref(progress));
    } catch (const std::system_error&) {
      break;  // the system allows fewer threads; the ones running share the work
    }
  }
  if (workers.empty()) return base::Fail("start workers: resource temporarily unavailable");
  for (size_t i = 0; i < n; ++i) queue.Send(i);
  queue.Close();
  for (auto& worker : workers) worker.join();
  base::WriteStderr("\n");

  return write(results_path, folder, *files, model, rows);
}

}  // namespace roost
