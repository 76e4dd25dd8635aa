#include "cmd/roost-sort/sort.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <vector>

#include "base/csv_reader.h"
#include "base/fs.h"
#include "base/path.h"

namespace sort_images {
namespace {

constexpr std::string_view kNotRead = "not read";

// The folders a line can go to: roost's categories and "not read". Any
// other text (a typing slip in a spreadsheet) is refused rather than made
// into a folder name.
constexpr std::array<std::string_view, 10> kFolders = {
    "Bat", "Both", "LT", "Non-bat", "Possible LT", "Possible LT+ST", "Possible ST",
    "Possible bat", "ST", kNotRead};

struct Move {
  std::string from, to;
};

struct Entry {
  std::string folder, filename, group;
  size_t record = 0;  // counted from 1, header included
};

base::Result<std::vector<Entry>> readTable(const std::string& path) {
  auto bytes = base::ReadFile(path);
  if (!bytes) return base::Fail(bytes.error());
  auto records = base::ParseCsv(*bytes);
  if (!records) return base::Fail(path + ": " + records.error().message);
  size_t first = 0;
  auto blank = [](const base::CsvRecord& r) {
    return std::all_of(r.begin(), r.end(), [](const std::string& f) { return f.empty(); });
  };
  while (first < records->size() && blank((*records)[first])) ++first;
  if (first == records->size()) return base::Fail(path + ": no header record");
  const base::CsvRecord& header = (*records)[first];
  std::array<size_t, 4> at{};
  const std::array<std::string_view, 4> names = {"Folder", "Filename", "Category", "Problem"};
  for (size_t c = 0; c < names.size(); ++c) {
    auto it = std::find(header.begin(), header.end(), names[c]);
    if (it == header.end()) {
      return base::Fail(path + ": no \"" + std::string(names[c]) +
                        "\" column; is this roost's results table?");
    }
    at[c] = static_cast<size_t>(it - header.begin());
  }
  const size_t need = *std::max_element(at.begin(), at.end()) + 1;
  std::vector<Entry> entries;
  for (size_t r = first + 1; r < records->size(); ++r) {
    base::CsvRecord& record = (*records)[r];
    if (blank(record)) continue;
    if (record.size() < need) {
      return base::Fail(path + ": record " + std::to_string(r + 1) + " has " +
                        std::to_string(record.size()) + " fields, want " + std::to_string(need));
    }
    Entry e{record[at[0]], record[at[1]], record[at[2]], r + 1};
    if (!record[at[3]].empty()) e.group = kNotRead;
    entries.push_back(std::move(e));
  }
  return entries;
}

// A Folder field must stay below the survey folder: no root, no drive, no "..".
bool staysBelow(std::string_view folder) {
  if (folder.empty()) return true;
  if (base::IsSeparator(folder.front())) return false;
#ifdef _WIN32
  if (folder.find(':') != std::string_view::npos) return false;
#endif
  size_t start = 0;
  for (size_t i = 0; i <= folder.size(); ++i) {
    if (i < folder.size() && !base::IsSeparator(folder[i])) continue;
    if (folder.substr(start, i - start) == "..") return false;
    start = i + 1;
  }
  return true;
}

bool validName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (base::IsSeparator(c)) return false;
#ifdef _WIN32
    if (c == ':') return false;
#endif
  }
  return true;
}

bool inside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  std::string prefix = folder;
  if (prefix.empty() || !base::IsSeparator(prefix.back())) prefix.push_back(base::kSeparator);
  return path.starts_with(prefix);
}

// The resolved form of a path that may not exist yet: its nearest existing
// ancestor resolved, then the rest as written.
base::Result<std::string> resolvedOut(const std::string& out) {
  std::string path = base::Clean(out);
  std::string rest;
  for (;;) {
    auto real = base::RealPath(path);
    if (real) return rest.empty() ? *real : base::Join(*real, rest);
    auto [dir, name] = base::Split(path);
    if (name.empty() || name == ".." || name == ".") return base::Fail(real.error());
    rest = rest.empty() ? name : base::Join(name, rest);
    path = dir.empty() ? "." : base::Clean(dir);
  }
}

}  // namespace

base::Result<Outcome> SortImages(const Options& options) {
  auto entries = readTable(options.table);
  if (!entries) return base::Fail(entries.error());
  std::string images = options.images;
  if (images.empty()) images = base::Split(options.table).first;
  if (images.empty()) images = ".";
  auto survey = base::RealPath(images);
  if (!survey) return base::Fail(survey.error());
  auto out = resolvedOut(options.out);
  if (!out) return base::Fail(out.error());
  if (inside(*out, *survey) || inside(*survey, *out)) {
    return base::Fail("refusing to write " + options.out + ": it is the survey folder " +
                      *survey + ", inside it or around it; choose a folder outside the survey");
  }

  std::vector<Move> moves;
  std::set<std::string> seen;
  for (const Entry& e : *entries) {
    const std::string where = options.table + ": record " + std::to_string(e.record) + ": ";
    if (std::find(kFolders.begin(), kFolders.end(), e.group) == kFolders.end()) {
      return base::Fail(where + "unknown category \"" + e.group + "\"");
    }
    if (!staysBelow(e.folder) || !validName(e.filename)) {
      return base::Fail(where + "the file " + base::Join(e.folder, e.filename) +
                        " is not below the survey folder");
    }
    Move move{base::Join(images, base::Join(e.folder, e.filename)),
              base::Join(options.out, base::Join(e.group, base::Join(e.folder, e.filename)))};
    if (!seen.insert(move.to).second) return base::Fail(where + "the table names " + move.from + " twice");
    auto source = base::Stat(move.from);
    if (!source) return base::Fail(source.error());
    if (source->is_dir) return base::Fail("open " + move.from + ": is a directory");
    if (base::Lstat(move.to)) return base::Fail("create " + move.to + ": file exists");
    moves.push_back(std::move(move));
  }

  Outcome outcome;
  for (const Move& move : moves) {
    if (auto made = base::MakeDirs(base::Split(move.to).first); !made) return base::Fail(made.error());
    if (!options.copy && base::HardLink(move.from, move.to)) {
      ++outcome.linked;
      continue;
    }
    // No link (another volume, or a file system without them): a copy.
    if (auto copied = base::CopyNew(move.from, move.to); !copied) return base::Fail(copied.error());
    ++outcome.copied;
  }
  return outcome;
}

}  // namespace sort_images
