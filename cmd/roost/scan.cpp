#include "cmd/roost/scan.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "base/fs.h"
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

// A directory being walked: its sorted entries and the next one to visit.
struct Pending {
  std::string path;
  std::vector<base::DirEntry> entries;
  std::size_t next = 0;
};

base::Status enter(std::string path, std::vector<Pending>& stack) {
  auto entries = base::ReadDir(path);
  if (!entries) return base::Fail(entries.error());
  std::sort(entries->begin(), entries->end(), byName);
  stack.push_back(Pending{std::move(path), std::move(*entries), 0});
  return {};
}

}  // namespace

base::Result<std::vector<std::string>> findBmps(const std::string& root) {
  // A trailing separator asks for the directory a link points to.
  const bool follow = !root.empty() && base::IsSeparator(root.back());
  auto info = follow ? base::Stat(root) : base::Lstat(root);
  if (!info) return base::Fail(info.error());

  std::vector<std::string> found;
  if (info->is_link || !info->is_dir) {
    if (isBmpName(base::Split(root).second)) found.push_back(root);
    return found;
  }

  // An explicit stack in place of recursion: a deep tree must not exhaust
  // the thread's stack. Each directory is finished before its parent goes on.
  std::vector<Pending> stack;
  if (auto entered = enter(root, stack); !entered) return base::Fail(entered.error());
  while (!stack.empty()) {
    Pending& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const base::DirEntry& entry = top.entries[top.next++];
    std::string path = base::Join(top.path, entry.name);
    if (entry.is_dir) {
      // top may move when the stack grows; it is not used after this.
      if (auto entered = enter(std::move(path), stack); !entered) {
        return base::Fail(entered.error());
      }
    } else if (isBmpName(entry.name)) {
      found.push_back(std::move(path));
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace roost
