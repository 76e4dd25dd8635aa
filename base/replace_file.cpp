#include "base/replace_file.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <utility>

#include "base/parallel.h"
#include "base/path.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace base {
namespace {

// A name beside the target that no other writer picks: the process, a
// counter and the clock, and CreateNew refuses a name that exists anyway.
// The target's own name is cut short (at a character's start) so that the
// temporary one stays within the 255 bytes a name may have.
std::string temporaryName(const std::string& target, int attempt) {
  static std::atomic<unsigned> counter{0};
  auto [dir, name] = Split(target);
  if (name.size() > 200) {
    std::size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return dir + "." + name + "." + std::to_string(getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + "-" + std::to_string((ticks + attempt) % 1000000) +
         ".tmp";
}

}  // namespace

Result<ReplacementFile> ReplacementFile::Create(const std::string& path) {
  if (auto info = Lstat(path); info && (info->is_dir || info->is_device)) {
    // A device is written in place. A folder is refused by the system's
    // open, so that the message is the system's own, as for any output.
    auto file = OutputFile::Create(path);
    if (!file) return Fail(file.error());
    if (info->is_dir) return Fail("open " + path + ": is a directory");
    return ReplacementFile(path, "", std::move(*file));
  }
  RemoveStaleTemporaries(path);
  for (int attempt = 0;; ++attempt) {
    std::string temporary = temporaryName(path, attempt);
    std::optional<OutputFile> file;
    auto held = InterruptCleanup::Make(temporary, [&]() -> Status {
      auto made = OutputFile::CreateNew(temporary, path);
      if (!made) return Fail(std::move(made.error()));
      file.emplace(std::move(*made));
      return {};
    });
    if (held) return ReplacementFile(path, std::move(temporary), std::move(*file), std::move(*held));
    // Another file took the name first: try another; any other failure
    // (no such folder, no permission) is the target's.
    if (attempt >= 100 || !held.error().message.ends_with("file exists")) return Fail(held.error());
  }
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      file_(std::move(other.file_)),
      cleanup_(std::move(other.cleanup_)),
      done_(std::exchange(other.done_, true)) {}

ReplacementFile::~ReplacementFile() {
  if (done_) return;
  (void)file_.Close();
  cleanup_.RemoveThenRelease([&] { RemoveQuietly(temporary_); });
}

Status ReplacementFile::Commit() { return commit(true); }

Status ReplacementFile::CommitWithoutSync() { return commit(false); }

Status ReplacementFile::commit(bool sync) {
  done_ = true;
  auto finish = [&]() -> Status {
    if (auto synced = sync ? file_.Sync() : Status{}; !synced) {
      (void)file_.Close();
      return synced;
    }
    if (auto closed = file_.Close(); !closed) return closed;
    if (temporary_.empty()) return {};
    return RenameOver(temporary_, target_, target_);
  };
  Status status = finish();
  if (!status) cleanup_.RemoveThenRelease([&] { RemoveQuietly(temporary_); });
  return status;
}

namespace {

Status replaceWith(const std::string& path, std::string_view data, bool sync) {
  auto out = ReplacementFile::Create(path);
  if (!out) return Fail(out.error());
  if (auto written = out->file().Write(data); !written) return written;
  return sync ? out->Commit() : out->CommitWithoutSync();
}

}  // namespace

Status ReplaceWith(const std::string& path, std::string_view data) {
  return replaceWith(path, data, true);
}

Status ReplaceWithoutSync(const std::string& path, std::string_view data) {
  return replaceWith(path, data, false);
}

const Sentinel ErrOutputIsInput{"output is an input"};

Status RefuseInputAsOutput(const std::string& output, const std::vector<std::string>& inputs) {
  const std::string clean_output = Clean(output);
  const auto output_id = Lidentity(output);
  auto same = [&](const std::string& input) {
    if (Clean(input) == clean_output) return true;
    if (!output_id) return false;
    const auto input_id = Identity(input);
    return input_id && *input_id == *output_id;
  };
  // A survey's images are looked at on every processor: one stat an image
  // was most of a large run's time before its workers started. The input
  // named is the first in the list that matches, as one pass would find it.
  const std::size_t n = inputs.size();
  std::atomic<std::size_t> first{n};
  auto look = [&](std::size_t k) {
    if (k >= first.load(std::memory_order_relaxed) || !same(inputs[k])) return;
    std::size_t seen = first.load();
    while (k < seen && !first.compare_exchange_weak(seen, k)) {
    }
  };
  // The workers take blocks of inputs: one stat is too short a piece of
  // work to take from a counter that every processor shares.
  constexpr std::size_t kSpreadFrom = 4096, kBlock = 256;
  auto lookAtBlock = [&](int64_t b, int) {
    const std::size_t from = static_cast<std::size_t>(b) * kBlock;
    for (std::size_t k = from; k < from + kBlock && k < n; ++k) look(k);
  };
  const auto blocks = static_cast<int64_t>((n + kBlock - 1) / kBlock);
  if (n < kSpreadFrom || !ParallelFor(blocks, Workers(0), lookAtBlock)) {
    for (std::size_t k = 0; k < n && first.load() == n; ++k) look(k);
  }
  if (const std::size_t k = first.load(); k < n) {
    return std::unexpected(Error{"output " + output + " is the input " + inputs[k], &ErrOutputIsInput});
  }
  return {};
}

}  // namespace base
