#include "cmd/roost-review/cleaned_folder.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string_view>

#include "base/fs.h"
#include "base/path.h"
#include "base/replace_file.h"

namespace review {
namespace {

std::string pageHash(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
  return text;
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// What a file name in the folder is to roost-review.
struct Owned {
  bool ours = false;       // an image roost-review wrote, or its temporary file
  std::string page = {};   // the page's hash; empty for an image without a run tag
  int run = 0;
};

// "<page>-<run>-<line>.png" or, from before run tags, "<line>.png"; each
// also as the temporary file ".<name>.<pid>-<count>-<ticks>.tmp".
Owned ownerOf(std::string_view name) {
  if (name.starts_with('.') && name.ends_with(".tmp")) {
    const size_t png = name.find(".png.");
    if (png == std::string_view::npos) return {};
    name = name.substr(1, png + 3);
  }
  if (!name.ends_with(".png")) return {};
  name.remove_suffix(4);
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return {allDigits(name) && name.size() >= 6, "", 0};
  const std::string_view line = name.substr(dash + 1);
  const std::string_view head = name.substr(0, dash);
  const size_t first = head.find('-');
  if (!allDigits(line) || first != 8) return {};
  const std::string_view run = head.substr(first + 1);
  if (!allDigits(run) || run.size() > 6) return {};
  for (char c : head.substr(0, 8)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return {true, std::string(head.substr(0, 8)), std::stoi(std::string(run))};
}

bool isSecret(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

base::Result<CleanedFolder> CleanedFolder::Open(const std::string& dir,
                                                const std::string& page_name) {
  if (auto info = base::Lstat(dir); info && info->is_link) {
    return base::Fail(dir + " is a link; roost-review writes its images only into a folder "
                      "of its own: remove the link");
  }
  if (auto made = base::MakeDir(dir); !made) return base::Fail(std::move(made.error()));
  // Made or found just now, so a link put there since is a race, not a plant.
  if (auto info = base::Lstat(dir); !info || info->is_link || !info->is_dir) {
    return base::Fail("mkdir " + dir + ": not a directory");
  }
  auto entries = base::ReadDir(dir);
  if (!entries) return base::Fail(std::move(entries.error()));
  const std::string page = pageHash(page_name);
  std::set<int> taken;
  for (const base::DirEntry& entry : *entries) {
    const Owned owned = ownerOf(entry.name);
    if (owned.ours && owned.page == page) taken.insert(owned.run);
  }
  int run = 1;
  while (taken.contains(run)) ++run;
  return CleanedFolder(dir, page, run);
}

std::string LineImageName(size_t line) {
  char name[32];
  std::snprintf(name, sizeof name, "%06zu.png", line + 1);
  return name;
}

std::string CleanedFolder::Tag() const { return page_ + "-" + std::to_string(run_) + "-"; }

void CleanedFolder::RemoveOtherRuns() const {
  auto entries = base::ReadDir(dir_);
  if (!entries) return;
  for (const base::DirEntry& entry : *entries) {
    const Owned owned = ownerOf(entry.name);
    if (!owned.ours || entry.is_dir) continue;
    if (owned.page.empty() || (owned.page == page_ && owned.run != run_)) {
      base::RemoveQuietly(base::Join(dir_, entry.name));
    }
  }
}

base::Result<std::string> CleanedFolder::Secret() const {
  const std::string path = base::Join(dir_, "secret");
  if (auto info = base::Lstat(path); info && !info->is_link) {
    auto kept = base::ReadRegularFile(path, 64);
    if (!kept) return base::Fail(std::move(kept.error()));
    if (*kept && isSecret(**kept)) return std::move(**kept);
  }
  std::random_device random;
  std::string secret;
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    secret += part;
  }
  // Unkept (a full disk), it would change on the next run, so the page
  // gets none; a full disk then fails the page's own write anyway.
  if (!base::ReplaceWith(path, secret)) return std::string();
  return secret;
}

void CleanedFolder::RemoveThisRun(const std::vector<size_t>& lines) const {
  for (size_t line : lines) base::RemoveQuietly(base::Join(dir_, Name(line)));
}

}  // namespace review
