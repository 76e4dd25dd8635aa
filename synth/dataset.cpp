#include "synth/dataset.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "synth/bmp_writer.h"

namespace synth {

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

base::Status makeDir(const std::string& path) {
  // The text is UTF-8 on every system; a path from a plain string would be
  // read in the ANSI code page on Windows.
  std::error_code ec;
  const std::filesystem::path name(std::u8string(path.begin(), path.end()));
  std::filesystem::create_directories(name, ec);
  if (ec) return base::Fail("mkdir " + path + ": " + lower(ec.message()));
  return {};
}

std::string numbered(const char* prefix, int64_t n, int digits, const char* suffix) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%0*lld%s", prefix, digits, static_cast<long long>(n), suffix);
  return buf;
}

// The labels file, replaced whole once every image is written, so that an
// earlier set's labels stay until the new ones are complete.
class Labels {
 public:
  static base::Result<std::unique_ptr<Labels>> Create(const std::string& folder,
                                                      std::vector<std::string_view> columns) {
    if (auto status = makeDir(folder); !status) return base::Fail(status.error());
    auto file = base::ReplacementFile::Create(base::Join(folder, "labels.csv"));
    if (!file) return base::Fail(file.error());
    return std::unique_ptr<Labels>(new Labels(folder, std::move(*file), columns));
  }

  // Writes the sample's image at sub/name and its row, with `extra` fields
  // after the usual ones.
  base::Status Add(const std::string& sub, const std::string& name, const Sample& sample,
                   double clear_db, const std::vector<std::string>& extra = {}) {
    const std::string bytes = EncodeEx7(sample.steps, sample.pixels, sample.layout, sample.noise_seed);
    // Put on the disk with the rest before the labels (Commit), not one by one.
    if (auto status = base::ReplaceWithoutSync(base::Join(base::Join(folder_, sub), name), bytes); !status)
      return status;
    const std::string snr = FormatSnr(sample.snr_db);
    std::vector<std::string_view> row = {sub, name, CategoryName(sample.category), snr};
    row.insert(row.end(), extra.begin(), extra.end());
    csv_.Write(row);
    const auto k = static_cast<std::size_t>(sample.category);
    summary_.images[k] += 1;
    // Judged on the recorded value, as anyone reading the labels will.
    if (std::round(sample.snr_db * 10.0) / 10.0 >= clear_db) summary_.clear[k] += 1;
    return {};
  }

  // The images and their folders go on the disk in one sync, then the
  // labels, so that labels on the disk always name images there.
  base::Result<SetSummary> Commit() {
    if (auto status = csv_.Flush(); !status) return base::Fail(status.error());
    if (auto status = base::SyncFileSystem(folder_); !status) return base::Fail(status.error());
    if (auto status = file_.Commit(); !status) return base::Fail(status.error());
    if (auto status = base::SyncFileSystem(folder_); !status) return base::Fail(status.error());
    return summary_;
  }

 private:
  Labels(std::string folder, base::ReplacementFile file, std::span<const std::string_view> columns)
      : folder_(std::move(folder)), file_(std::move(file)), buffer_(&file_.file(), 1 << 16), csv_(&buffer_) {
    buffer_.Write("\xEF\xBB\xBF");
    csv_.Write(columns);
  }

  std::string folder_;
  base::ReplacementFile file_;
  base::BufferedWriter buffer_;
  base::CsvWriter csv_;
  SetSummary summary_;
};

// The folder of image i of count.
std::string folderOf(int64_t i, int64_t count, const Layout& layout) {
  if (layout.sites <= 0 && layout.nights <= 0) return numbered("survey-", i / kImagesPerFolder + 1, 3, "");
  const int64_t sites = std::max<int64_t>(layout.sites, 1), nights = std::max<int64_t>(layout.nights, 1);
  const int64_t folders = sites * nights;
  // i * folders fits: count is at most 10^7 and so are the folders.
  const int64_t f = i * folders / count;
  return numbered("site", f / nights + 1, 0, "") + "/" + numbered("night", f % nights + 1, 0, "");
}

}  // namespace

std::string FormatSnr(double snr_db) {
  double rounded = std::round(snr_db * 10.0) / 10.0;
  if (rounded == 0) rounded = 0;  // no "-0.0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", rounded);
  return buf;
}

std::string FormatLevel(double db) {
  if (db == 0) db = 0;  // no "-0"
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, db);
  return std::string(buf, ec == std::errc() ? end : buf);
}

base::Result<SetSummary> WriteSet(const std::string& folder, int64_t count, uint64_t seed,
                                  const Options& options, double clear_db, const Layout& layout) {
  auto labels = Labels::Create(folder, {"Folder", "Filename", "Category", "SNR"});
  if (!labels) return base::Fail(labels.error());
  std::string sub;
  for (int64_t i = 0; i < count; ++i) {
    const std::string here = folderOf(i, count, layout);
    if (here != sub) {
      sub = here;
      if (auto status = makeDir(base::Join(folder, sub)); !status) return base::Fail(status.error());
    }
    const Sample sample = Generate(seed, static_cast<uint64_t>(i), options);
    if (auto status = (*labels)->Add(sub, numbered("rec_", i, 6, ".bmp"), sample, clear_db); !status)
      return base::Fail(status.error());
  }
  return (*labels)->Commit();
}

base::Result<Options> LadderScenes(Options options) {
  for (Category category : {Category::kBat, Category::kNonBat})
    if (options.mix[static_cast<std::size_t>(category)] > 0)
      return base::Fail("ladder: a scene holds LT, ST or Both calls, not \"" +
                        std::string(CategoryName(category)) + "\"");
  for (int i = 0; i < kFamilies; ++i) options.without.Add(static_cast<Family>(i));
  options.confusable = 0;
  return options;
}

base::Result<SetSummary> WriteLadder(const std::string& folder, int64_t count, uint64_t seed,
                                     const Options& options, const std::vector<double>& levels,
                                     double clear_db) {
  auto scenes = LadderScenes(options);
  if (!scenes) return base::Fail(scenes.error());
  std::vector<std::string> subs;
  for (double level : levels) {
    subs.push_back("level-" + FormatLevel(level));
    for (std::size_t k = 0; k + 1 < subs.size(); ++k)
      if (subs[k] == subs.back()) return base::Fail("ladder: level " + FormatLevel(level) + " given twice");
  }
  auto labels = Labels::Create(folder, {"Folder", "Filename", "Category", "SNR", "Scene", "Level"});
  if (!labels) return base::Fail(labels.error());
  for (const std::string& sub : subs)
    if (auto status = makeDir(base::Join(folder, sub)); !status) return base::Fail(status.error());
  for (int64_t i = 0; i < count; ++i) {
    const std::string name = numbered("scene_", i, 6, ".bmp");
    for (std::size_t k = 0; k < levels.size(); ++k) {
      scenes->level = levels[k];
      const Sample sample = Generate(seed, static_cast<uint64_t>(i), *scenes);
      if (auto status = (*labels)->Add(subs[k], name, sample, clear_db, {std::to_string(i), FormatLevel(levels[k])});
          !status)
        return base::Fail(status.error());
    }
  }
  return (*labels)->Commit();
}

}  // namespace synth
