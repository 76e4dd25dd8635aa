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
#include "synth/family.h"
#include "synth/synth.h"

namespace {

// The ranges and the seed's default quoted here are set again in synthMain, by the flag bounds and
// initial values, so a change to either has to be made in both places.
constexpr char kUsage[] =
    "usage: roost-synth -n COUNT -o FOLDER [options]\n"
    "       roost-synth -list-families\n"
    "Writes COUNT labelled synthetic EX7 bat images below FOLDER and FOLDER/labels.csv\n"
    "(Folder, Filename, Category, SNR); the same options and seed give the same images.\n"
    "  -n COUNT             images to write (0 to 10000000); with -ladder, scenes\n"
    "  -o FOLDER            where they go (made if missing)\n"
    "  -seed S              the set's seed (1)\n"
    "  -world W             2 (the default): the wider world; 1: the first, narrower one;\n"
    "                       3: world 2 with the effects of level (a third of the passes\n"
    "                       at 30-60 dB, saturated, thickened, smeared, overloaded)\n"
    "  -mix LT=2,ST=2,Both=1,Bat=2,Non-bat=3\n"
    "                       relative share of each category (those left out: none)\n"
    "  -snr MIN,MAX         dB over the noise of each pass's loudest call and each noise\n"
    "                       (0,30; within -20..60)\n"
    "  -clear DB            the SNR from which the summary counts an image as clear (12)\n"
    "  -confusable SHARE    share of images given rain with a steady tone or clicks,\n"
    "                       half of them short (0)\n"
    "  -without FAMILY,...  families never drawn\n"
    "  -only FAMILY,...     within each group named, only these families (an effect\n"
    "                       named here goes on every image)\n"
    "  -sites N -nights M   a survey: siteK/nightJ/ folders in equal runs (either alone:\n"
    "                       1 of the other); without them, survey-NNN/ folders of 200\n"
    "  -ladder DB,...       each of COUNT scenes (target calls on the background, nothing\n"
    "                       else) at every level (dB of its loudest calls over the noise)\n"
    "                       into level-DB/scene_NNNNNN.bmp, with the label columns Scene\n"
    "                       and Level; world 3 unless -world is given\n"
    "  -list-families       print every family: name, group, first world\n";

// Succeeds only when the whole text is one number: from_chars skips no blanks and takes no leading
// plus, and the end check turns down "12x". That text still leaves 12 in *value, so callers use
// the value only after true. For doubles "nan" parses, which is why the callers' range checks are
// worded to fail on it.
template <class T>
bool parseNumber(const std::string& text, T* value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// Status 1 is for a run that could not be done, against 2 from usage() for a command line that is
// incomplete.
int fail(const std::string& message) {
  base::WriteStderr("roost-synth: " + message + "\n");
  return 1;
}

int usage() {
  base::WriteStderr(kUsage);
  return 2;
}

// One line per family: "rustle noise 2".
int listFamilies() {
  std::string out;
  for (int i = 0; i < synth::kFamilies; ++i) {
    // The cast relies on the family values running from 0 to kFamilies - 1 without gaps.
    const auto family = static_cast<synth::Family>(i);
    out += std::string(synth::FamilyName(family)) + " " + std::string(synth::GroupName(synth::GroupOf(family))) +
           " " + std::to_string(synth::FirstWorld(family)) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // fwrite may only fill the buffer, so a full disk or closed pipe can first show at the flush;
  // status 0 waits for both checks.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : fail("write standard output: failed");
}

// Replaces *set as a whole, and only once the text has parsed, so a bad list leaves the earlier
// set in place and a second call does not add to the first.
base::Status parseFamilies(const std::string& text, synth::FamilySet* set) {
  auto families = synth::ParseFamilies(text);
  if (!families) return base::Fail(std::move(families.error()));
  *set = *families;
  return {};
}

// "0,10,20": levels in dB within -20..60.
base::Status parseLevels(const std::string& text, std::vector<double>* levels) {
  // Starts afresh, so the list holds the levels of the latest call alone.
  levels->clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    double db = 0;
    // At the last level comma is npos and the oversized length is cut by substr to the end of the
    // text: "0,10,20" is read from 0, 2 and 5. An empty piece, as in "0,,10" or after a trailing
    // comma, fails in parseNumber, and the negated range test also refuses NaN.
    if (!parseNumber(text.substr(from, comma - from), &db) || !(db >= -20 && db <= 60))
      return base::Fail("want levels in dB within -20..60, separated by commas");
    levels->push_back(db);
    if (comma == std::string::npos) return {};
    from = comma + 1;
  }
}

void printSummary(const synth::SetSummary& summary, double clear) {
  for (std::size_t k = 0; k < synth::kCategories; ++k) {
    const std::string name(synth::CategoryName(static_cast<synth::Category>(k)));
    char line[160];
    // snprintf cuts a line that would outgrow the buffer instead of writing past it.
    std::snprintf(line, sizeof line, "  %-8s %7lld images, %7lld clear (SNR >= %s dB)\n", name.c_str(),
                  static_cast<long long>(summary.images[k]), static_cast<long long>(summary.clear[k]),
                  synth::FormatSnr(clear).c_str());
    base::WriteStderr(line);
  }
}

// Settings are gathered first, then the combinations of flags are checked, and the writers run
// last, so a refused command line writes no images. Returns 0 when done, 1 for a refused
// combination or a failed write, and 2 for missing or stray arguments.
int synthMain(const std::vector<std::string>& args) {
  // Recognised only as the sole argument and before the flags are parsed, since it needs neither
  // -n nor -o and is not registered as a flag below.
  if (args.size() == 1 && args[0] == "-list-families") return listFamilies();
  std::string folder;
  int64_t count = 0;
  uint64_t seed = 1;
  double clear = synth::kClearSnrDb;
  synth::Options options;
  // The flag parser fills an int64_t, so the world passes through this copy, which starts at the
  // default in Options.
  int64_t world = options.world;
  synth::Layout layout;
  std::vector<double> levels;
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
  // Splits at the first comma; in "0,30,5" the second part is "30,5", which is no number. Testing
  // !(lo <= hi) refuses both a reversed pair and NaN, after which one bound on each side is enough
  // to hold both values within -20..60. Equal ends are accepted.
  flags.Custom("snr", [&](const std::string& text) -> base::Status {
    const std::size_t comma = text.find(',');
    double lo = 0, hi = 0;
    if (comma == std::string::npos || !parseNumber(text.substr(0, comma), &lo) ||
        !parseNumber(text.substr(comma + 1), &hi) || !(lo <= hi) || lo < -20 || hi > 60)
      return base::Fail("want MIN,MAX in dB within -20..60");
    // Stored only after every check, so a refused text changes neither bound.
    options.min_snr_db = lo;
    options.max_snr_db = hi;
    return {};
  });
  flags.Float("clear", &clear, -100, 100);
  flags.Float("confusable", &options.confusable, 0, 1);
  flags.Int("world", &world, 1, 3);
  flags.Custom("without", [&](const std::string& text) { return parseFamilies(text, &options.without); });
  flags.Custom("only", [&](const std::string& text) { return parseFamilies(text, &options.only); });
  flags.Int("sites", &layout.sites, 1, 10000);
  flags.Int("nights", &layout.nights, 1, 10000);
  flags.Custom("ladder", [&](const std::string& text) { return parseLevels(text, &levels); });
  // A value here means the run is over, and it becomes the exit status.
  if (auto done = base::ParseOptions(flags, args, kUsage)) return *done;
  // The count is 0 both by default and for a valid "-n 0", so only Given can tell a missing -n
  // from an empty set.
  if (!flags.args().empty() || folder.empty() || !flags.Given("n")) return usage();
  const bool ladder = flags.Given("ladder");
  if (ladder && (flags.Given("sites") || flags.Given("nights")))
    return fail("-ladder writes level-DB/ folders; it takes no -sites or -nights");
  // A ladder scene consists of target calls, so its default mix gives LT, ST and Both a third each
  // and leaves out the other categories. The result is dereferenced unchecked because the text is
  // fixed; it has to stay one that ParseMix accepts.
  if (ladder && !flags.Given("mix")) options.mix = *synth::ParseMix("LT=1,ST=1,Both=1");
  // The ladder's own default applies only when -world is absent: -ladder alone gives 3, -ladder
  // with -world 2 stays at 2. The flag's range of 1 to 3 makes the narrowing lossless.
  options.world = static_cast<int>(ladder && !flags.Given("world") ? 3 : world);
  // Has to follow the ladder defaults above, so that the mix and world checked are the ones used.
  if (auto ok = synth::CheckOptions(options); !ok) return fail(ok.error().message);

  // With a ladder COUNT is scenes, not images: -n 100 -ladder 0,10,20 asks for 300 images.
  auto summary = ladder ? synth::WriteLadder(folder, count, seed, options, levels, clear)
                        : synth::WriteSet(folder, count, seed, options, clear, layout);
  if (!summary) return fail(summary.error().message);
  printSummary(*summary, clear);
  base::WriteStderr("wrote " + base::Join(folder, "labels.csv") + "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return base::RunMain("roost-synth", argc, argv, synthMain); }
