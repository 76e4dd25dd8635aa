// review_contrast [IMAGES] [SEED]: how much darker than its surroundings a
// synthetic LT call shows on the review page, in screen grey levels, by SNR
// band, under one contrast for the whole image (as before) and under the
// local stretch that the cleaned PNGs now carry, each with and without a
// loud broadband burst at least 40 steps from the call.
//
// The call's pixels are known exactly: the same image is drawn a second
// time with every call 20 dB louder (the same draws otherwise, with the
// generator's noises and detector effects left out, so nothing else
// changes), and the pixels of the loudest LT call's box that grow by 4 or
// more are its pixels. Its surroundings are the rest of that box widened by
// 6 steps and 4 bins each way. Grey levels are the page's mapping, 255 for
// white; "smoothed" is the page's default view, taken here as the 3 x 3
// means (the page blurs by a Gaussian of 0.8 bin).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/roost-review/cleaned_image.h"
#include "ex7/image.h"
#include "synth/render.h"
#include "synth/synth.h"

namespace {

constexpr int kBins = 63;
constexpr int64_t kBurstSteps = 6;
constexpr int64_t kBurstDistance = 40;

struct Box {
  int64_t first = 0, end = 0;  // steps
  int low = 0, high = 0;       // bins, low <= high
};

// The grey levels of the page for stretched-or-cleaned values v under c.
std::vector<int> greys(const std::vector<uint8_t>& values, const review::Contrast& c) {
  std::vector<int> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const float v = c.gain * static_cast<float>(values[i] - c.floor);
    out[i] = 255 - static_cast<int>(std::clamp(std::lround(v), 0l, 255l));
  }
  return out;
}

// Mean grey of the surroundings minus mean grey of the call; *ring gets the
// share of the surroundings' pixels darker than mid-grey (specks of noise
// that a strong stretch would make look like calls), in per cent.
double darker(const std::vector<int>& grey, const std::vector<bool>& call, const Box& around,
              int64_t steps, double* ring) {
  double in = 0, out = 0;
  int64_t n_in = 0, n_out = 0;
  for (int64_t s = std::max<int64_t>(0, around.first); s < std::min(steps, around.end); ++s) {
    for (int b = std::max(0, around.low); b <= std::min(kBins - 1, around.high); ++b) {
      const size_t at = static_cast<size_t>(s * kBins + b);
      if (call[at]) {
        in += grey[at];
        ++n_in;
      } else {
        out += grey[at];
        ++n_out;
      }
    }
  }
  if (n_in == 0 || n_out == 0) return NAN;
  int64_t dark = 0;
  for (int64_t s = std::max<int64_t>(0, around.first); s < std::min(steps, around.end); ++s) {
    for (int b = std::max(0, around.low); b <= std::min(kBins - 1, around.high); ++b) {
      const size_t at = static_cast<size_t>(s * kBins + b);
      if (!call[at] && grey[at] < 128) ++dark;
    }
  }
  *ring = 100.0 * static_cast<double>(dark) / static_cast<double>(n_out);
  return out / n_out - in / n_in;
}

const synth::Event* loudestLt(const synth::Sample& sample) {
  const synth::Event* best = nullptr;
  for (const synth::Event& e : sample.events) {
    if (e.source == synth::Source::kLT && e.visible && (!best || e.snr_db > best->snr_db)) best = &e;
  }
  return best;
}

struct Measure {
  double snr = 0;
  double values[2][2][2] = {};  // [burst][local][smoothed]
  double rings[2][2][2] = {};   // the surroundings' dark specks, likewise
};

bool measure(uint64_t seed, uint64_t index, Measure* m) {
  synth::Options quiet;
  quiet.mix = {1, 0, 0, 0, 0};
  quiet.min_snr_db = 0;
  quiet.max_snr_db = 24;
  quiet.min_steps = 120;
  for (int f = 0; f < synth::kFamilies; ++f) {
    const auto family = static_cast<synth::Family>(f);
    if (synth::GroupOf(family) != synth::FamilyGroup::kOtherBat) quiet.without.Add(family);
  }
  synth::Options loud = quiet;
  loud.min_snr_db += 20;
  loud.max_snr_db += 20;
  const synth::Sample sample = synth::Generate(seed, index, quiet);
  const synth::Sample louder = synth::Generate(seed, index, loud);
  const synth::Event* call = loudestLt(sample);
  if (call == nullptr || sample.steps != louder.steps) return false;
  const int64_t steps = sample.steps;
  Box box{std::max<int64_t>(0, static_cast<int64_t>(std::floor(call->start_ms))),
          std::min(steps, static_cast<int64_t>(std::ceil(call->end_ms))),
          std::max(0, static_cast<int>(std::floor(synth::BinOf(call->high_khz)))),
          std::min(kBins - 1, static_cast<int>(std::ceil(synth::BinOf(call->low_khz))))};
  if (box.end <= box.first) return false;
  std::vector<bool> mask(sample.pixels.size(), false);
  int64_t found = 0;
  for (int64_t s = box.first; s < box.end; ++s) {
    for (int b = box.low; b <= box.high; ++b) {
      const size_t at = static_cast<size_t>(s * kBins + b);
      if (louder.pixels[at] >= sample.pixels[at] + 4) {
        mask[at] = true;
        ++found;
      }
    }
  }
  if (found == 0) return false;
  // The burst goes where it is farthest from the call, if that is far enough.
  const int64_t burst_at = box.first > steps - box.end ? box.first - kBurstDistance - kBurstSteps
                                                       : box.end + kBurstDistance;
  if (burst_at < 0 || burst_at + kBurstSteps > steps) return false;
  const Box around{box.first - 6, box.end + 6, box.low - 4, box.high + 4};
  m->snr = sample.snr_db;
  for (int burst = 0; burst < 2; ++burst) {
    std::vector<uint8_t> pixels = sample.pixels;
    if (burst) {
      for (int64_t s = burst_at; s < burst_at + kBurstSteps; ++s) {
        for (int b = 0; b < kBins; ++b) {
          uint8_t& p = pixels[static_cast<size_t>(s * kBins + b)];
          p = static_cast<uint8_t>(std::min(255, p + 120));
        }
      }
    }
    const std::vector<uint8_t> cleaned = ex7::Normalise(steps, pixels);
    const std::vector<uint8_t> stretched = review::LocalStretch(steps, cleaned);
    for (int local = 0; local < 2; ++local) {
      const std::vector<uint8_t>& shown = local ? stretched : cleaned;
      const std::vector<uint8_t> smooth = review::Smooth(steps, shown);
      const review::Contrast plain = local ? review::Contrast{0, 1} : review::AutoContrast(cleaned);
      m->values[burst][local][0] = darker(greys(shown, plain), mask, around, steps, &m->rings[burst][local][0]);
      const review::Contrast smoothed =
          local ? review::SmoothedContrast(steps, stretched) : review::AutoContrast(smooth);
      m->values[burst][local][1] =
          darker(greys(smooth, smoothed), mask, around, steps, &m->rings[burst][local][1]);
    }
  }
  return true;
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double shareAtLeast(const std::vector<double>& v, double level) {
  if (v.empty()) return NAN;
  return 100.0 * static_cast<double>(std::count_if(v.begin(), v.end(), [&](double x) { return x >= level; })) /
         static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t images = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 35;
  const double bands[] = {0, 4, 6, 8, 10, 12, 16, 100};
  constexpr int kBands = 7;
  std::vector<Measure> all;
  for (uint64_t i = 0; i < images; ++i) {
    Measure m;
    if (measure(seed, i, &m)) all.push_back(m);
  }
  std::printf("%zu of %llu LT images measured (seed %llu); median grey levels by which the call is darker\n"
              "than its surroundings (share of images with 30 or more), plain / smoothed view\n\n",
              all.size(), static_cast<unsigned long long>(images), static_cast<unsigned long long>(seed));
  for (int burst = 1; burst >= 0; --burst) {
    std::printf(burst ? "With a loud burst %lld steps away:\n\n" : "Without a burst:\n\n",
                static_cast<long long>(kBurstDistance));
    std::printf("| SNR (dB) | images | one contrast, plain | one contrast, smoothed | local, plain | local, smoothed |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (int k = 0; k < kBands; ++k) {
      std::vector<double> v[2][2];
      int64_t n = 0;
      for (const Measure& m : all) {
        if (m.snr < bands[k] || m.snr >= bands[k + 1]) continue;
        ++n;
        for (int local = 0; local < 2; ++local) {
          for (int smooth = 0; smooth < 2; ++smooth) v[local][smooth].push_back(m.values[burst][local][smooth]);
        }
      }
      if (k + 1 < kBands) std::printf("| %g–%g | %lld", bands[k], bands[k + 1], static_cast<long long>(n));
      else std::printf("| %g and up | %lld", bands[k], static_cast<long long>(n));
      for (int local = 0; local < 2; ++local) {
        for (int smooth = 0; smooth < 2; ++smooth) {
          std::printf(" | %.0f (%.0f %%)", median(v[local][smooth]), shareAtLeast(v[local][smooth], 30));
        }
      }
      std::printf(" |\n");
    }
    // A stronger stretch also darkens the noise's specks.
    std::printf("\nSurroundings' pixels darker than mid-grey, mean share, all bands:");
    for (int local = 0; local < 2; ++local) {
      for (int smooth = 0; smooth < 2; ++smooth) {
        double sum = 0;
        for (const Measure& m : all) sum += m.rings[burst][local][smooth];
        std::printf(" %s %s %.1f %%;", local ? "local" : "one contrast", smooth ? "smoothed" : "plain",
                    sum / static_cast<double>(all.size()));
      }
    }
    std::printf("\n\n");
  }
  return 0;
}
