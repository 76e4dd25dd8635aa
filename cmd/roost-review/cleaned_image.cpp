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
  const int64_t want = static_cast<int64_t>(std::ceil(static_cast<double>(total) * share));
  int64_t seen = 0;
  int value = 0;
  for (; value < 255; ++value) {
    seen += count[value];
    if (seen >= want) break;
  }
  return value;
}

}  // namespace

Contrast AutoContrast(std::span<const uint8_t> cleaned) {
  int64_t count[256] = {};
  for (uint8_t v : cleaned) ++count[v];
  const int64_t total = static_cast<int64_t>(cleaned.size());
  Contrast contrast;
  contrast.floor = std::min(percentile(count, total, 0.9), 100);
  const int white = std::max(percentile(count, total, 0.999), contrast.floor + 8);
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", 255.0 / (white - contrast.floor));
  contrast.gain = std::strtof(text, nullptr);
  return contrast;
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
      out[s * ex7::kBins + bin] = static_cast<uint8_t>((2 * sum + count) / (2 * count));
    }
  }
  return out;
}

std::vector<uint8_t> BinRows(int64_t steps, std::span<const uint8_t> cleaned) {
  std::vector<uint8_t> rows(static_cast<size_t>(steps * ex7::kBins));
  for (int64_t s = 0; s < steps; ++s) {
    for (int64_t bin = 0; bin < ex7::kBins; ++bin) rows[bin * steps + s] = cleaned[s * ex7::kBins + bin];
  }
  return rows;
}

CleanedImage MakeCleanedImage(const nn::Model& model, const std::string& path, int most) {
  CleanedImage out;
  auto image = ex7::Read(path);
  if (!image) {
    out.problem = image.error().message;
    return out;
  }
  const std::vector<uint8_t> cleaned = ex7::Normalise(image->steps, image->pixels);
  out.steps = image->steps;
  out.contrast = AutoContrast(cleaned);
  out.smoothed = AutoContrast(Smooth(image->steps, cleaned));
  auto png = EncodeGreyPng(image->steps, ex7::kBins, BinRows(image->steps, cleaned));
  if (!png) {
    out.problem = png.error().message;
    return out;
  }
  out.png = std::move(*png);
  // An image the network refuses (too short) is still shown, without marks.
  if (auto evidence = FindEvidence(model, cleaned, image->steps, most)) {
    out.evidence = std::move(*evidence);
  }
  return out;
}

}  // namespace review
