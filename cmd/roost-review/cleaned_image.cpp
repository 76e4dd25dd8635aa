/*
 * Prepares one image for the page: it is read and normalised, stretched step by step for display,
 * turned into rows and encoded as a PNG. The contrasts all come from histograms of the 256 values,
 * taken over the whole image or over a window sliding along time. The network's evidence is
 * computed from the normalised values, not from the stretched ones, so changes to the display do
 * not alter it. Arrays hold the bins of step 0 first, then those of step 1, until BinRows turns
 * them.
 */
#include "cmd/roost-review/cleaned_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cmd/roost-review/png.h"
#include "ex7/image.h"

namespace review {

namespace {

// The smallest value with at least share of the pixels at or below it.
int percentile(const int64_t (&count)[256], int64_t total, double share) {
  // The count is rounded up: of 1000 pixels, a share of 0.999 wants 999. With 900 at 0, 90 at 4, 9
  // at 10 and 1 at 40, the sum reaches 999 at value 10. With no pixels, 0 are wanted and the
  // answer is 0.
  const int64_t want = static_cast<int64_t>(std::ceil(static_cast<double>(total) * share));
  int64_t seen = 0;
  int value = 0;
  for (; value < 255; ++value) {
    seen += count[value];
    if (seen >= want) break;
  }
  return value;
}

// The contrast of a histogram of `total` values: floor at the 90th
// percentile (at most most_floor), white at the `white_share` percentile, at least
// floor + 8; G = 255 / (white - floor) to 3 significant digits.
Contrast contrastOf(const int64_t (&count)[256], int64_t total, double white_share,
                    int most_floor) {
  Contrast contrast;
  contrast.floor = std::min(percentile(count, total, 0.9), most_floor);
  // The distance of 8 keeps the division below from a zero divisor and the gain at 31.9 or less.
  const int white = std::max(percentile(count, total, white_share), contrast.floor + 8);
  char text[32];
  // Printing and reading back does the rounding to 3 digits: 255 / 24 = 10.625 becomes 10.6.
  std::snprintf(text, sizeof text, "%.3g", 255.0 / (white - contrast.floor));
  contrast.gain = std::strtof(text, nullptr);
  return contrast;
}

}  // namespace

std::vector<Contrast> LocalContrasts(int64_t steps, std::span<const uint8_t> cleaned) {
  // A negative step count gives an empty result instead of a huge size.
  std::vector<Contrast> out(static_cast<size_t>(std::max<int64_t>(steps, 0)));
  // A burst that fills a tenth of a neighbourhood would lift its floor over
  // everything else in it: the floor is never above the whole image's.
  const int whole_floor = AutoContrast(cleaned).floor;
  int64_t count[256] = {};
  int64_t total = 0;
  auto add = [&](int64_t step, int sign) {
    for (int64_t bin = 0; bin < ex7::kBins; ++bin) count[cleaned[step * ex7::kBins + bin]] += sign;
    total += sign * ex7::kBins;
  };
  // A window slid along time: one step comes in and one goes out per step.
  for (int64_t s = 0; s < std::min(steps, kStretchReach); ++s) add(s, 1);
  // The loop above put in steps 0 to 31, so the first turn adds step 32. At s = 33 step 65 comes
  // in and step 0 goes out, leaving 1 to 65. Near the ends the window holds fewer steps, and total
  // follows it, so the percentiles stay right.
  for (int64_t s = 0; s < steps; ++s) {
    if (s + kStretchReach < steps) add(s + kStretchReach, 1);
    if (s - kStretchReach - 1 >= 0) add(s - kStretchReach - 1, -1);
    out[s] = contrastOf(count, total, 0.999, whole_floor);
  }
  return out;
}

std::vector<uint8_t> LocalStretch(int64_t steps, std::span<const uint8_t> cleaned) {
  const std::vector<Contrast> contrasts = LocalContrasts(steps, cleaned);
  std::vector<uint8_t> out(cleaned.size());
  for (int64_t s = 0; s < steps; ++s) {
    const Contrast& c = contrasts[s];
    for (int64_t bin = 0; bin < ex7::kBins; ++bin) {
      const size_t at = static_cast<size_t>(s * ex7::kBins + bin);
      const float value = c.gain * static_cast<float>(cleaned[at] - c.floor);
      // The clamp must come before the narrowing, or values would wrap. With floor 6 and gain
      // 10.6, a 30 gives 254, a 31 gives 265 and is cut to 255, and a 5 goes negative and becomes
      // 0.
      out[at] = static_cast<uint8_t>(std::clamp(std::lround(value), 0l, 255l));
    }
  }
  return out;
}

Contrast SmoothedContrast(int64_t steps, std::span<const uint8_t> stretched) {
  std::vector<Contrast> local = LocalContrasts(steps, Smooth(steps, stretched));
  // Without steps there is no middle element to read; the contrast of an empty histogram stands
  // in, floor 0 and gain 31.9.
  if (local.empty()) return AutoContrast({});
  const size_t middle = local.size() / 2;
  std::nth_element(local.begin(), local.begin() + middle, local.end(),
                   [](const Contrast& a, const Contrast& b) { return a.floor < b.floor; });
  // Copied out now because the next nth_element reorders the list by gain. The two medians may
  // therefore come from different steps.
  const int floor = local[middle].floor;
  std::nth_element(local.begin(), local.begin() + middle, local.end(),
                   [](const Contrast& a, const Contrast& b) { return a.gain < b.gain; });
  return {floor, local[middle].gain};
}

Contrast AutoContrast(std::span<const uint8_t> cleaned) {
  int64_t count[256] = {};
  for (uint8_t v : cleaned) ++count[v];
  // The cap of 100 matters for an image loud all over: with each pixel at 200 the floor is 100 and
  // the gain 2.55, so it shows black, not white.
  return contrastOf(count, static_cast<int64_t>(cleaned.size()), 0.999, 100);
}

std::vector<uint8_t> Smooth(int64_t steps, std::span<const uint8_t> cleaned) {
  std::vector<uint8_t> out(cleaned.size());
  for (int64_t s = 0; s < steps; ++s) {
    for (int64_t bin = 0; bin < ex7::kBins; ++bin) {
      int sum = 0, count = 0;
      for (int64_t t = std::max<int64_t>(0, s - 1); t <= std::min(steps - 1, s + 1); ++t) {
        for (int64_t b = std::max<int64_t>(0, bin - 1); b <= std::min(ex7::kBins - 1, bin + 1); ++b) {
          sum += cleaned[t * ex7::kBins + b];
          ++count;
        }
      }
      // Adding half the divisor rounds to the nearest in whole numbers: a sum of 40 over 9 pixels
      // gives 89 / 18 = 4, over 6 pixels 86 / 12 = 7.
      out[s * ex7::kBins + bin] = static_cast<uint8_t>((2 * sum + count) / (2 * count));
    }
  }
  return out;
}

std::vector<uint8_t> BinRows(int64_t steps, std::span<const uint8_t> cleaned) {
  std::vector<uint8_t> rows(static_cast<size_t>(steps * ex7::kBins));
  for (int64_t s = 0; s < steps; ++s) {
    // With 3 steps, bin 2 of step 1 moves from index 65 to index 7.
    for (int64_t bin = 0; bin < ex7::kBins; ++bin) rows[bin * steps + s] = cleaned[s * ex7::kBins + bin];
  }
  return rows;
}

CleanedImage MakeCleanedImage(const nn::Model& model, const std::string& path, int most) {
  CleanedImage out;
  auto image = ex7::Read(path);
  if (!image) {
    // A caller must look at problem first: on this return png and evidence are still empty.
    out.problem = image.error().message;
    return out;
  }
  const std::vector<uint8_t> cleaned = ex7::Normalise(image->steps, image->pixels);
  out.steps = image->steps;
  const std::vector<uint8_t> stretched = LocalStretch(image->steps, cleaned);
  out.contrast = {0, 1};
  out.smoothed = SmoothedContrast(image->steps, stretched);
  auto png = EncodeGreyPng(image->steps, ex7::kBins, BinRows(image->steps, stretched));
  if (!png) {
    out.problem = png.error().message;
    return out;
  }
  out.png = std::move(*png);
  // An image the network refuses (too short) is still shown, without marks.
  if (auto evidence = FindEvidence(model, cleaned, image->steps, most)) {
    out.evidence = std::move(*evidence);
    // The bands are added to marks that must already be in out.evidence, so this follows the move.
    FindBands(Smooth(image->steps, cleaned), image->steps, &out.evidence);
  }
  return out;
}

}  // namespace review
