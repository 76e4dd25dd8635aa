/*
 * Makes the example calls for the review page from synthetic spectrograms. For each entry of
 * kKinds it generates images until one holds a loud, whole call, cuts a window around that call
 * and embeds it as a PNG data URL in a JSON object. A kind for which this fails is left out of the
 * list.
 */
#include "cmd/roost-review/reference_calls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "cmd/roost-review/cleaned_image.h"
#include "cmd/roost-review/png.h"
#include "cmd/roost-review/script_json.h"
#include "ex7/image.h"
#include "synth/synth.h"

namespace review {
namespace {

// Time steps shown around a reference call.
constexpr int64_t kWidth = 48;
// Images tried for a kind before it is left out.
constexpr uint64_t kTries = 200;
// Shared by all kinds; only the image index changes from one try to the next.
constexpr uint64_t kSeed = 35;

// Several entries share the name "other bat" and differ only in family; the JSON's "kind" tells
// them apart, as it comes from the call found.
struct Kind {
  const char* name;
  synth::Source source;
  std::optional<synth::Family> family;  // for another bat
};

const Kind kKinds[] = {
    {"LT", synth::Source::kLT, std::nullopt},
    {"ST", synth::Source::kST, std::nullopt},
    {"other bat", synth::Source::kOtherBat, synth::Family::kFmLow},
    {"other bat", synth::Source::kOtherBat, synth::Family::kFmMid},
    {"other bat", synth::Source::kOtherBat, synth::Family::kQcfMid},
    {"other bat", synth::Source::kOtherBat, synth::Family::kFmSteep},
    {"other bat", synth::Source::kOtherBat, synth::Family::kFmHigh},
    {"other bat", synth::Source::kOtherBat, synth::Family::kCfHigh},
};

// A loud call of the kind with nothing else drawn: no noises, no detector
// effects, no other bats beside it.
synth::Options optionsFor(const Kind& kind) {
  synth::Options options;
  // Exactly one weight is 1, so the kind's source is the only one with a share in the mix.
  options.mix = {kind.source == synth::Source::kLT ? 1.0 : 0.0,
                 kind.source == synth::Source::kST ? 1.0 : 0.0, 0,
                 kind.source == synth::Source::kOtherBat ? 1.0 : 0.0, 0};
  // The whole range lies above the 18 dB that callOf demands.
  options.min_snr_db = 22;
  options.max_snr_db = 26;
  options.min_steps = 150;
  options.max_steps = 400;
  for (int f = 0; f < synth::kFamilies; ++f) {
    const auto family = static_cast<synth::Family>(f);
    if (synth::GroupOf(family) != synth::FamilyGroup::kOtherBat) options.without.Add(family);
  }
  if (kind.family) options.only.Add(*kind.family);
  return options;
}

// The loudest call of the kind in the image, when it is whole and clear.
const synth::Event* callOf(const synth::Sample& sample, const Kind& kind) {
  // Points into sample.events, so it is valid only as long as the sample. On equal loudness the
  // earlier event stays.
  const synth::Event* best = nullptr;
  for (const synth::Event& e : sample.events) {
    if (e.source != kind.source || !e.visible || e.snr_db < 18) continue;
    if (kind.family && e.kind != synth::FamilyName(*kind.family)) continue;
    // Times in milliseconds are compared with steps directly, one step counting as one
    // millisecond. A call running over either edge is skipped.
    if (e.start_ms < 0 || e.end_ms > static_cast<double>(sample.steps)) continue;
    if (!best || e.snr_db > best->snr_db) best = &e;
  }
  return best;
}

void appendNumber(std::string* out, double value) {
  // Four significant digits: 21.3456 becomes 21.35.
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  *out += text;
}

// One reference's JSON object, or "" when no image of the kind served.
std::string referenceOf(const Kind& kind) {
  const synth::Options options = optionsFor(kind);
  for (uint64_t index = 0; index < kTries; ++index) {
    const synth::Sample sample = synth::Generate(kSeed, index, options);
    const synth::Event* call = callOf(sample, kind);
    if (call == nullptr || sample.steps < kWidth) continue;
    const std::vector<uint8_t> stretched =
        LocalStretch(sample.steps, ex7::Normalise(sample.steps, sample.pixels));
    const int64_t middle = static_cast<int64_t>((call->start_ms + call->end_ms) / 2);
    // Centres the window but keeps it inside the image. With 200 steps, a middle of 15 gives -9,
    // raised to 0, and a middle of 190 gives 166, lowered to 152. The width check above keeps the
    // upper bound from going negative.
    const int64_t first = std::clamp<int64_t>(middle - kWidth / 2, 0, sample.steps - kWidth);
    // Pixels are stored step by step, kBins for each, so a range of steps is one contiguous block;
    // BinRows then rearranges it into the rows a PNG needs.
    const std::span<const uint8_t> crop(stretched.data() + first * ex7::kBins,
                                        static_cast<size_t>(kWidth * ex7::kBins));
    auto png = EncodeGreyPng(kWidth, ex7::kBins, BinRows(kWidth, crop));
    // An encoding failure gives up the kind at once instead of trying the next image.
    if (!png) return "";
    const Contrast smoothed = SmoothedContrast(kWidth, crop);
    std::string out = "{\"name\":";
    AppendJsonString(&out, kind.name);
    out += ",\"kind\":";
    AppendJsonString(&out, call->kind);
    out += ",\"url\":";
    AppendJsonString(&out, "data:image/png;base64," + Base64(*png));
    out += ",\"steps\":" + std::to_string(kWidth) + ",\"floor\":0,\"gain\":1,\"smoothFloor\":" +
           std::to_string(smoothed.floor) + ",\"smoothGain\":";
    appendNumber(&out, smoothed.gain);
    out += ",\"lowKhz\":";
    appendNumber(&out, call->low_khz);
    out += ",\"highKhz\":";
    appendNumber(&out, call->high_khz);
    return out + "}";
  }
  return "";
}

}  // namespace

std::string ReferencesJson() {
  std::string out = "[";
  for (const Kind& kind : kKinds) {
    const std::string one = referenceOf(kind);
    if (one.empty()) continue;
    // A length above 1 means an object already follows the bracket, so skipped kinds leave no
    // stray comma.
    if (out.size() > 1) out += ',';
    out += one;
  }
  return out + "]";
}

}  // namespace review
