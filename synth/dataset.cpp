#include "synth/dataset.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

base::Status writeFile(const std::string& path, std::string_view bytes) {
  auto file = base::OutputFile::Create(path);
  if (!file) return base::Fail(file.error());
  if (auto status = file->Write(bytes); !status) {
    (void)file->Close();
    return status;
  }
  return file->Close();
}

}  // namespace

std::string FormatSnr(double snr_db) {
  double rounded = std::round(snr_db * 10.0) / 10.0;
  if (rounded == 0) rounded = 0;  // no "-0.0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", rounded);
  return buf;
}

base::Result<SetSummary> WriteSet(const std::string& folder, int64_t count, uint64_t seed,
                                  const Options& options, double clear_db) {
  if (auto status = makeDir(folder); !status) return base::Fail(status.error());
  // An earlier set's labels stay whole until the new ones are complete.
  auto labels = base::ReplacementFile::Create(base::Join(folder, "labels.csv"));
  if (!labels) return base::Fail(labels.error());
  base::BufferedWriter buffer(&labels->file(), 1 << 16);
  base::CsvWriter csv(&buffer);
  buffer.Write("\xEF\xBB\xBF");
  csv.Write({"Folder", "Filename", "Category", "SNR"});

  SetSummary summary;
  std::string sub;
  for (int64_t i = 0; i < count; ++i) {
    if (i % kImagesPerFolder == 0) {
      sub = numbered("survey-", i / kImagesPerFolder + 1, 3, "");
      if (auto status = makeDir(base::Join(folder, sub)); !status) return base::Fail(status.error());
    }
    const Sample sample = Generate(seed, static_cast<uint64_t>(i), options);
    const std::string name = numbered("rec_", i, 6, ".bmp");
    const std::string bytes = EncodeEx7(sample.steps, sample.pixels, sample.layout, sample.noise_seed);
    if (auto status = writeFile(base::Join(base::Join(folder, sub), name), bytes); !status)
      return base::Fail(status.error());
    const std::string snr = FormatSnr(sample.snr_db);
    csv.Write({sub, name, CategoryName(sample.category), snr});
    const auto k = static_cast<std::size_t>(sample.category);
    summary.images[k] += 1;
    // Judged on the recorded value, as anyone reading the labels will.
    if (std::round(sample.snr_db * 10.0) / 10.0 >= clear_db) summary.clear[k] += 1;
  }
  if (auto status = csv.Flush(); !status) return base::Fail(status.error());
  if (auto status = labels->Commit(); !status) return base::Fail(status.error());
  return summary;
}

}  // namespace synth
