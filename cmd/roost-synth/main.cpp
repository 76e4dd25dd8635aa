// roost-synth -n COUNT -seed S -o FOLDER: writes COUNT labelled synthetic
// EX7 bat images below FOLDER and FOLDER/labels.csv, and prints a summary of
// the categories (and how many of each are clearly visible) on standard error.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/flags.h"
#include "base/main.h"
#include "base/path.h"
#include "base/stderr.h"
#include "synth/dataset.h"
#include "synth/synth.h"

namespace {

constexpr char kUsage[] =
    "usage: roost-synth -n COUNT -o FOLDER [-seed S] [-mix LT=2,ST=2,Both=1,Bat=2,Non-bat=3]\n"
    "                   [-snr MIN,MAX] [-clear DB] [-confusable SHARE] [-world 2]\n"
    "                   [-without FAMILY,...] [-only FAMILY,...]\n";

template <class T>
bool parseNumber(const std::string& text, T* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

int fail(const std::string& message) {
  base::WriteStderr("roost-synth: " + message + "\n");
  return 1;
}

int usage() {
  base::WriteStderr(kUsage);
  return 2;
}

int synthMain(const std::vector<std::string>& args) {
  std::string folder;
  int64_t count = 0;
  uint64_t seed = 1;
  double clear = synth::kClearSnrDb;
  synth::Options options;
  int64_t world = options.world;
  base::FlagSet flags;
  flags.Int("n", &count, 0, 10000000);
  flags.Unsigned("seed", &seed, UINT64_MAX);
  flags.String("o", &folder);
  flags.Custom("mix", [&](const std::string& text) -> base::Status {
    auto mix = synth::ParseMix(text);
    if (!mix) return base::Fail(std::move(mix.error()));
    options.mix = *mix;
    return {};
  });
  flags.Custom("snr", [&](const std::string& text) -> base::Status {
    const std::size_t comma = text.find(',');
    double lo = 0, hi = 0;
    if (comma == std::string::npos || !parseNumber(text.substr(0, comma), &lo) ||
        !parseNumber(text.substr(comma + 1), &hi) || !(lo <= hi) || lo < -20 || hi > 60)
      return base::Fail("want MIN,MAX in dB within -20..60");
    options.min_snr_db = lo;
    options.max_snr_db = hi;
    return {};
  });
  flags.Float("clear", &clear, -100, 100);
  flags.Float("confusable", &options.confusable, 0, 1);
  flags.Int("world", &world, 1, 2);
  flags.Custom("without", [&](const std::string& text) -> base::Status {
    auto families = synth::ParseFamilies(text);
    if (!families) return base::Fail(std::move(families.error()));
    options.without = *families;
    return {};
  });
  flags.Custom("only", [&](const std::string& text) -> base::Status {
    auto families = synth::ParseFamilies(text);
    if (!families) return base::Fail(std::move(families.error()));
    options.only = *families;
    return {};
  });
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  if (!flags.args().empty() || folder.empty() || !flags.Given("n")) return usage();
  options.world = static_cast<int>(world);
  if (auto ok = synth::CheckOptions(options); !ok) return fail(ok.error().message);

  auto summary = synth::WriteSet(folder, count, seed, options, clear);
  if (!summary) return fail(summary.error().message);
  for (std::size_t k = 0; k < synth::kCategories; ++k) {
    const std::string name(synth::CategoryName(static_cast<synth::Category>(k)));
    char line[160];
    std::snprintf(line, sizeof line, "  %-8s %7lld images, %7lld clear (SNR >= %s dB)\n",
                  name.c_str(), static_cast<long long>(summary->images[k]),
                  static_cast<long long>(summary->clear[k]), synth::FormatSnr(clear).c_str());
    base::WriteStderr(line);
  }
  base::WriteStderr("wrote " + base::Join(folder, "labels.csv") + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-synth", argc, argv, synthMain); }
