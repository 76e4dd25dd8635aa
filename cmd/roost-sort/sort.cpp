#include "cmd/roost-sort/sort.h"

#include <set>
#include <string_view>
#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/summary.h"
#include "results/table.h"

namespace sort_images {
namespace {

struct Move {
  std::string from, to;
};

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

// The folder a table lies in, which is the survey's unless -images says
// otherwise.
std::string tableFolder(const std::string& table) {
  std::string dir = base::Split(table).first;
  return dir.empty() ? std::string(".") : dir;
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
  using results::kColumnNames;
  const std::string_view kWanted[] = {kColumnNames[results::kFolder],
                                      kColumnNames[results::kFilename],
                                      kColumnNames[results::kCategory],
                                      kColumnNames[results::kProblem]};
  auto table = results::ReadTable(options.table, kWanted);
  if (!table) return base::Fail(table.error());
  const std::string images = options.images.empty() ? tableFolder(options.table) : options.images;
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
  std::set<std::string> checked;  // folders found to lie outside the survey
  for (size_t i = 0; i < table->size(); ++i) {
    const std::string folder(table->Field(i, 0)), filename(table->Field(i, 1));
    const std::string group(results::GroupOf(table->Field(i, 3), table->Field(i, 2)));
    const std::string where = options.table + ": line " + std::to_string(i + 1) + ": ";
    // A category folder is one of roost's own names: any other text (a
    // typing slip in a spreadsheet) is refused rather than made a folder.
    if (group != results::kNotRead && !results::ParseCategory(group)) {
      return base::Fail(where + "unknown category \"" + group + "\"");
    }
    if (!staysBelow(folder) || !validName(filename)) {
      return base::Fail(where + "the file " + base::Join(folder, filename) +
                        " is not below the survey folder");
    }
    Move move{base::Join(images, base::Join(folder, filename)),
              base::Join(options.out, base::Join(group, base::Join(folder, filename)))};
    if (!seen.insert(move.to).second) return base::Fail(where + "the table names " + move.from + " twice");
    auto source = base::Stat(move.from);
    if (!source) return base::Fail(source.error());
    if (source->is_dir) return base::Fail("open " + move.from + ": is a directory");
    if (base::Lstat(move.to)) return base::Fail("create " + move.to + ": file exists");
    // A link already in the output folder could lead back into the survey.
    const std::string dir = base::Split(move.to).first;
    if (checked.insert(dir).second) {
      auto real = resolvedOut(dir);
      if (!real) return base::Fail(real.error());
      if (inside(*real, *survey)) {
        return base::Fail("refusing to write " + dir + ": it leads into the survey folder " +
                          *survey);
      }
    }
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
