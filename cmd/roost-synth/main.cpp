// roost-synth -n COUNT -seed S -o FOLDER: writes COUNT labelled synthetic
// EX7 bat images below FOLDER and FOLDER/labels.csv, and prints a summary of
// the categories (and how many of each are clearly visible) on standard error.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "base/flags.h"
#include "base/path.h"
#include "base/stderr.h"
#include "cmd/roost-synth/dataset.h"
#include "cmd/roost-synth/synth.h"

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
  std::fprintf(stderr, "roost-synth: %s\n", message.c_str());
  return 1;
}

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int synthMain(const std::vector<std::string>& args) {
  std::string count_text, seed_text = "1", folder, mix_text, snr_text, clear_text,
      confusable_text, world_text, without_text, only_text;
  base::FlagSet flags;
  flags.String("n", &count_text);
  flags.String("seed", &seed_text);
  flags.String("o", &folder);
  flags.String("mix", &mix_text);
  flags.String("snr", &snr_text);
  flags.String("clear", &clear_text);
  flags.String("confusable", &confusable_text);
  flags.String("world", &world_text);
  flags.String("without", &without_text);
  flags.String("only", &only_text);
  switch (flags.Parse(args)) {
    case base::FlagSet::Outcome::kHelp:
      std::fputs(kUsage, stderr);
      return 0;
    case base::FlagSet::Outcome::kError:
      std::fprintf(stderr, "%s\n", flags.message().c_str());
      return usage();
    case base::FlagSet::Outcome::kOk:
      break;
  }
  if (!flags.args().empty() || folder.empty() || count_text.empty()) return usage();

  int64_t count = 0;
  if (!parseNumber(count_text, &count) || count < 0)
    return fail("bad -n \"" + count_text + "\": want a count of images");
  uint64_t seed = 0;
  if (!parseNumber(seed_text, &seed)) return fail("bad -seed \"" + seed_text + "\": want an unsigned integer");
  synth::Options options;
  if (!mix_text.empty()) {
    auto mix = synth::ParseMix(mix_text);
    if (!mix) return fail(mix.error().message);
    options.mix = *mix;
  }
  if (!snr_text.empty()) {
    const std::size_t comma = snr_text.find(',');
    double lo = 0, hi = 0;
    if (comma == std::string::npos || !parseNumber(snr_text.substr(0, comma), &lo) ||
        !parseNumber(snr_text.substr(comma + 1), &hi) || !(lo <= hi) || lo < -20 || hi > 60)
      return fail("bad -snr \"" + snr_text + "\": want MIN,MAX in dB within -20..60");
    options.min_snr_db = lo;
    options.max_snr_db = hi;
  }
  if (!confusable_text.empty() &&
      (!parseNumber(confusable_text, &options.confusable) || !(options.confusable >= 0) ||
       options.confusable > 1))
    return fail("bad -confusable \"" + confusable_text + "\": want a share from 0 to 1");
  if (!world_text.empty() &&
      (!parseNumber(world_text, &options.world) || options.world < 1 || options.world > 2))
    return fail("bad -world \"" + world_text + "\": want 1 or 2");
  auto without = synth::ParseFamilies(without_text);
  if (!without) return fail("bad -without: " + without.error().message);
  options.without = *without;
  auto only = synth::ParseFamilies(only_text);
  if (!only) return fail("bad -only: " + only.error().message);
  options.only = *only;
  if (auto ok = synth::CheckOptions(options); !ok) return fail(ok.error().message);
  double clear = synth::kClearSnrDb;
  if (!clear_text.empty() && !parseNumber(clear_text, &clear))
    return fail("bad -clear \"" + clear_text + "\": want a level in dB");

  auto summary = synth::WriteSet(folder, count, seed, options, clear);
  if (!summary) return fail(summary.error().message);
  for (std::size_t k = 0; k < synth::kCategories; ++k) {
    const std::string name(synth::CategoryName(static_cast<synth::Category>(k)));
    std::fprintf(stderr, "  %-8s %7lld images, %7lld clear (SNR >= %s dB)\n", name.c_str(),
                 static_cast<long long>(summary->images[k]), static_cast<long long>(summary->clear[k]),
                 synth::FormatSnr(clear).c_str());
  }
  std::fprintf(stderr, "wrote %s\n", base::Join(folder, "labels.csv").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  base::SetUpStdio();  // "\n" stays "\n" on Windows too
  return synthMain(std::vector<std::string>(argv + 1, argv + argc));
}
