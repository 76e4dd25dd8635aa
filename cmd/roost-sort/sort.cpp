#include "cmd/roost-sort/sort.h"

#include <new>
#include <set>
#include <string_view>
#include <vector>

#include "base/fs.h"
#include "base/path.h"
#include "cmd/roost-sort/files.h"
#include "results/category.h"
#include "results/columns.h"
#include "results/summary.h"
#include "results/table.h"

namespace sort_images {
namespace {

struct Move {
  Source from;
  std::string rel;   // the destination below the output folder
  bool done = false; // there from an earlier run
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

// The output folder: outside the survey and around no part of it, and no
// link itself (a planted link would send every image elsewhere).
base::Status checkOut(const std::string& out, const std::string& survey) {
  auto real = resolvedOut(out);
  if (!real) return base::Fail(real.error());
  if (Inside(*real, survey) || Inside(survey, *real)) {
    return base::Fail("refusing to write " + out + ": it is the survey folder " + survey +
                      ", inside it or around it; choose a folder outside the survey");
  }
  auto info = base::Lstat(out);
  if (info && info->is_link) {
    return base::Fail("refusing to write " + out +
                      ": it is a link; name the folder it leads to instead");
  }
  return {};
}

// Every line that roost read, checked, with where it goes; lines roost could
// not read are counted in not_read and left out.
base::Result<std::vector<Move>> plan(const Options& options, const results::Table& table,
                                     const std::string& images, const std::string& survey,
                                     int64_t& not_read) {
  std::vector<Move> moves;
  std::set<std::string> seen;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string folder(table.Field(i, 0)), filename(table.Field(i, 1));
    const std::string group(results::GroupOf(table.Field(i, 3), table.Field(i, 2)));
    const std::string where = options.table + ": line " + std::to_string(i + 1) + ": ";
    if (group == results::kNotRead) {
      ++not_read;
      continue;
    }
    // A category folder is one of roost's own names: any other text (a
    // typing slip in a spreadsheet) is refused rather than made a folder.
    if (!results::ParseCategory(group)) return base::Fail(where + "unknown category \"" + group + "\"");
    if (!staysBelow(folder) || !validName(filename)) {
      return base::Fail(where + "the file " + base::Join(folder, filename) +
                        " is not below the survey folder");
    }
    const std::string from = base::Join(images, base::Join(folder, filename));
    const std::string rel = base::Join(group, base::Join(folder, filename));
    if (!seen.insert(rel).second) return base::Fail(where + "the table names " + from + " twice");
    auto source = CheckSource(from, survey);
    if (!source) return base::Fail(source.error());
    if (auto clear = CheckNoLinks(options.out, base::Split(rel).first); !clear) {
      return base::Fail(clear.error());
    }
    auto done = AlreadyThere(*source, base::Join(options.out, rel));
    if (!done) return base::Fail(done.error());
    moves.push_back(Move{std::move(*source), rel, *done});
  }
  return moves;
}

base::Status place(const Options& options, const Move& move, Outcome& outcome) {
  if (move.done) {
    ++outcome.already;
    return {};
  }
  if (auto made = MakeFoldersBelow(options.out, base::Split(move.rel).first); !made) return made;
  const std::string to = base::Join(options.out, move.rel);
  if (!options.copy) {
    auto linked = LinkTo(move.from, to);
    if (!linked) return base::Fail(linked.error());
    if (*linked) {
      ++outcome.linked;
      return {};
    }
  }
  if (auto copied = CopyTo(move.from, to); !copied) return copied;
  ++outcome.copied;
  return {};
}

base::Result<Outcome> sortImages(const Options& options, std::string& doing) {
  using results::kColumnNames;
  const std::string_view kWanted[] = {kColumnNames[results::kFolder],
                                      kColumnNames[results::kFilename],
                                      kColumnNames[results::kCategory],
                                      kColumnNames[results::kProblem]};
  doing = "reading " + options.table;
  auto table = results::ReadTable(options.table, kWanted);
  if (!table) return base::Fail(table.error());
  doing = "checking the images of " + options.table;
  const std::string images = options.images.empty() ? tableFolder(options.table) : options.images;
  auto survey = base::RealPath(images);
  if (!survey) return base::Fail(survey.error());
  if (auto out = checkOut(options.out, *survey); !out) return base::Fail(out.error());
  Outcome outcome;
  auto moves = plan(options, *table, images, *survey, outcome.not_read);
  if (!moves) return base::Fail(moves.error());
  doing = "sorting into " + options.out;
  for (const Move& move : *moves) {
    if (auto placed = place(options, move, outcome); !placed) return base::Fail(placed.error());
  }
  return outcome;
}

}  // namespace

base::Result<Outcome> SortImages(const Options& options) {
  std::string doing = "starting";
  try {
    return sortImages(options, doing);
  } catch (const std::bad_alloc&) {
    return base::Fail("out of memory while " + doing);
  }
}

}  // namespace sort_images
