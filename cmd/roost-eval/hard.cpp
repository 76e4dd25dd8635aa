/*
 * Picks out the images a model gets wrong, or scores too high, moves them from their pool into a
 * separate folder and writes a labels file for them. Selection runs over all items first, then the
 * destinations are checked, then the files move, and the labels are written last. The items and
 * the pool images are parallel lists: index i must mean the same image in both. Folder names in
 * the new table are relative to the table's own folder, so the path between the two is worked out
 * before anything moves.
 */
#include "cmd/roost-eval/hard.h"

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "results/category.h"
#include "results/category_of.h"
#include "results/columns.h"

namespace evalmodel {
namespace {

// A bat image scored this high for Bat is a hard negative whatever the level.
constexpr float kBatLevel = 0.9f;

// The Folder of a hard image, relative to the labels file's folder.
base::Result<std::string> prefixOf(const HardOptions& options) {
  // A labels path without a directory part gives an empty string, which stands for the current
  // folder.
  const std::string dir = base::Split(options.labels).first;
  auto rel = base::Rel(dir.empty() ? "." : dir, options.out);
  if (!rel) {
    return base::Fail("-hard-out " + options.out + " cannot be named from the folder of -hard-labels " +
                      options.labels + "; give both as absolute paths or both relative");
  }
  return *rel;
}

// Rows go into a replacement file that takes the place of path only at Commit. Flush comes first,
// and its failure returns before the commit.
base::Status writeLabels(const std::string& path, const std::vector<std::string>& lines) {
  auto file = base::ReplacementFile::Create(path);
  if (!file) return base::Fail(file.error());
  base::BufferedWriter out(&file->file());
  out.Write(std::string(results::kColumnNames[results::kFolder]) + "," +
            std::string(results::kColumnNames[results::kFilename]) + "," +
            std::string(results::kColumnNames[results::kCategory]) + "\n");
  for (const std::string& line : lines) out.Write(line);
  if (auto flushed = out.Flush(); !flushed) return flushed;
  return file->Commit();
}

// One line of the hard labels, CSV-quoted where a field needs it.
std::string line(std::string_view folder, std::string_view filename, std::string_view label) {
  // A quote inside a quoted field is doubled: a"b becomes "a""b".
  std::string out;
  for (std::string_view field : {folder, filename, label}) {
    if (!out.empty()) out += ",";
    if (!base::FieldNeedsQuotes(field)) {
      out += field;
      continue;
    }
    out += "\"";
    for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += "\"";
  }
  return out + "\n";
}

}  // namespace

// The meaning of level depends on kind: for positives it is the lowest SNR in dB that counts, for
// negatives the score that LT or ST must exceed. Items without scores or with a label that does
// not parse are never hard.
bool IsHard(const nn::Meta& meta, const Item& item, HardKind kind, double level) {
  if (item.p.empty()) return false;
  const std::optional<results::Category> label = results::ParseCategory(item.label);
  if (!label) return false;
  if (kind == HardKind::kPositives) {
    // A labelled call counts when it is loud enough and got another category, so a call taken for
    // the wrong kind of bat is hard too.
    return *label != results::Category::kNonBat && item.snr_db >= level && item.category != item.label;
  }
  if (*label != results::Category::kNonBat) return false;
  const results::NamedOutputs found = results::FindOutputs(meta, item.p);
  // With level 0.5, scores of 0.2, 0.1 and 0.95 are hard through the last one alone; 0.2, 0.1 and
  // 0.8 are not.
  return found.p[0] > level || found.p[1] > level || found.p[2] > kBatLevel;
}

// Returns how many images were moved. With none hard, it still writes a labels file holding just
// the header.
base::Result<int64_t> MoveHard(const nn::Meta& meta, const std::vector<Item>& items,
                               const std::vector<PoolImage>& images, const HardOptions& options) {
  auto prefix = prefixOf(options);
  if (!prefix) return base::Fail(prefix.error());
  std::vector<size_t> hard;
  for (size_t i = 0; i < items.size(); i++) {
    if (IsHard(meta, items[i], options.kind, options.level)) hard.push_back(i);
  }
  // Every destination is checked before the first image moves.
  for (size_t i : hard) {
    const std::string to = base::Join(options.out, base::Join(images[i].folder, images[i].filename));
    if (base::Lstat(to)) return base::Fail("rename " + to + ": file exists");
  }
  std::vector<std::string> lines;
  for (size_t i : hard) {
    const PoolImage& image = images[i];
    const std::string dir = base::Join(options.out, image.folder);
    if (auto made = base::MakeDirs(dir); !made) return base::Fail(made.error());
    const std::string to = base::Join(dir, image.filename);
    if (auto moved = base::RenameOver(image.path, to, to); !moved) return base::Fail(moved.error());
    // IsHard let only Non-bat labels through for negatives, so the category's standard text is
    // written; positives keep their label as it was given.
    const std::string label = options.kind == HardKind::kNegatives
                                  ? std::string(results::Text(results::Category::kNonBat))
                                  : items[i].label;
    // With labels in /d/hard.csv and images going to /d/hard, an image from pool folder a gets the
    // Folder hard/a.
    lines.push_back(line(base::Join(*prefix, image.folder), image.filename, label));
  }
  if (auto written = writeLabels(options.labels, lines); !written) return base::Fail(written.error());
  return static_cast<int64_t>(hard.size());
}

}  // namespace evalmodel
