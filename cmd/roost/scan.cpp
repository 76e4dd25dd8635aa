#include "cmd/roost/scan.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/fs.h"
#include "base/parallel.h"
#include "base/path.h"

namespace roost {
namespace {

bool isBmpName(std::string_view name) {
  if (name.starts_with("._")) return false;  // resource forks left by macOS
  std::string ext = base::Ext(name);
  if (ext.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ".bmp"[i]) return false;
  }
  return true;
}

bool byName(const base::DirEntry& a, const base::DirEntry& b) { return a.name < b.name; }

// A directory of the tree: what it holds, once read, in the order of the
// names, or why it could not be read.
struct Dir {
  // An image (child < 0) or a subdirectory: the Dir at index child once
  // the next level is laid out.
  struct Item {
    std::string path;
    std::ptrdiff_t child = -1;
  };
  std::string path;
  std::vector<Item> items;
  std::optional<base::Error> error;
  bool read = false;
};

void readDir(Dir& dir) {
  dir.items.clear();  // what a read that ran out of memory left
  auto entries = base::ReadDir(dir.path);
  if (!entries) {
    dir.error = std::move(entries.error());
    dir.read = true;
    return;
  }
  std::sort(entries->begin(), entries->end(), byName);
  for (const base::DirEntry& entry : *entries) {
    if (entry.is_dir) {
      dir.items.push_back({base::Join(dir.path, entry.name), 0});
    } else if (isBmpName(entry.name)) {
      dir.items.push_back({base::Join(dir.path, entry.name), -1});
    }
  }
  dir.read = true;
}

// Reads every directory of the tree, a level at a time, the directories of
// a wide level on every processor: one read per directory was most of the
// scan. The tree is read whole even past an error, which the walk then
// finds where it met it.
std::vector<Dir> readTree(const std::string& root) {
  constexpr std::size_t kSpreadFrom = 16;
  std::vector<Dir> dirs(1);
  dirs[0].path = root;
  for (std::size_t begin = 0, end = 1; begin < end; begin = end, end = dirs.size()) {
    auto read = [&dirs, begin](int64_t i, int) { readDir(dirs[begin + static_cast<std::size_t>(i)]); };
    if (end - begin >= kSpreadFrom) {
      (void)base::ParallelFor(static_cast<int64_t>(end - begin), base::Workers(0), read);
    }
    // Here go a narrow level, and what the workers left (no thread, or out
    // of memory, which the read here reports as the scan always did).
    for (std::size_t d = begin; d < end; ++d) {
      if (!dirs[d].read) readDir(dirs[d]);
    }
    // By index, not by reference: dirs grows (and moves) as children are
    // laid out.
    for (std::size_t d = begin; d < end; ++d) {
      for (std::size_t j = 0; j < dirs[d].items.size(); ++j) {
        if (dirs[d].items[j].child < 0) continue;
        std::string path = std::move(dirs[d].items[j].path);
        dirs[d].items[j].child = static_cast<std::ptrdiff_t>(dirs.size());
        dirs.emplace_back().path = std::move(path);
      }
    }
  }
  return dirs;
}

// Depth-first over what was read, each directory finished before its
// parent goes on, so that the first error is the one a walk meets first.
// An explicit stack in place of recursion: a deep tree must not exhaust
// the thread's stack.
base::Result<std::vector<std::string>> walk(std::vector<Dir>& dirs) {
  if (dirs[0].error) return base::Fail(std::move(*dirs[0].error));
  std::vector<std::string> found;
  std::vector<std::pair<std::size_t, std::size_t>> stack = {{0, 0}};  // directory, next item
  while (!stack.empty()) {
    auto& [d, next] = stack.back();
    if (next == dirs[d].items.size()) {
      stack.pop_back();
      continue;
    }
    Dir::Item& item = dirs[d].items[next++];
    if (item.child < 0) {
      found.push_back(std::move(item.path));
      continue;
    }
    const auto child = static_cast<std::size_t>(item.child);
    if (dirs[child].error) return base::Fail(std::move(*dirs[child].error));
    stack.emplace_back(child, 0);  // d and next are not used after this
  }
  return found;
}

}  // namespace

base::Result<std::vector<std::string>> findBmps(const std::string& root) {
  // A trailing separator asks for the directory a link points to.
  const bool follow = !root.empty() && base::IsSeparator(root.back());
  auto info = follow ? base::Stat(root) : base::Lstat(root);
  if (!info) return base::Fail(info.error());

  if (info->is_link || !info->is_dir) {
    std::vector<std::string> found;
    if (isBmpName(base::Split(root).second)) found.push_back(root);
    return found;
  }
  std::vector<Dir> dirs = readTree(root);
  auto found = walk(dirs);
  if (!found) return found;
  // The walk's order is the full paths' already, unless a name sorts before
  // a folder's that it begins with ("a.bmp" and "a/").
  if (!std::is_sorted(found->begin(), found->end())) std::sort(found->begin(), found->end());
  return found;
}

}  // namespace roost
