#include "train/clutter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ex7/image.h"
#include "train/rng.h"

namespace train {
namespace {

struct Field {
  int64_t steps;
  std::span<double> at;
  void Add(int64_t t, int64_t bin, double v) {
    if (t < 0 || t >= steps || bin < 0 || bin >= ex7::kBins) return;
    at[static_cast<size_t>(t * ex7::kBins + bin)] += v;
  }
};

double between(Rng* rng, double lo, double hi) { return lo + (hi - lo) * rng->Uniform(); }

// A stretch of [0, total) at least shortest long (all of it when total is
// shorter), placed anywhere it fits.
struct Stretch {
  int64_t first, length;
};
Stretch stretch(Rng* rng, int64_t total, int64_t shortest) {
  shortest = std::min(shortest, total);
  const int64_t length = shortest + static_cast<int64_t>(rng->Below(static_cast<uint64_t>(total - shortest + 1)));
  return {static_cast<int64_t>(rng->Below(static_cast<uint64_t>(total - length + 1))), length};
}

// A round blob of about radius pixels around (t, bin).
void speck(Field* f, double t, double bin, double radius, double level) {
  const int64_t reach = static_cast<int64_t>(std::ceil(2 * radius));
  const int64_t t0 = static_cast<int64_t>(std::round(t)), b0 = static_cast<int64_t>(std::round(bin));
  for (int64_t dt = -reach; dt <= reach; dt++) {
    for (int64_t db = -reach; db <= reach; db++) {
      const double x = static_cast<double>(t0 + dt) - t, y = static_cast<double>(b0 + db) - bin;
      f->Add(t0 + dt, b0 + db, level * std::exp(-(x * x + y * y) / (2 * radius * radius)));
    }
  }
}

// Up to a tenth of the image covered, scattered or around a few centres.
void specks(Field* f, Rng* rng, double level) {
  const double area = static_cast<double>(f->steps * ex7::kBins);
  const int64_t count = 1 + static_cast<int64_t>(area * between(rng, 0.002, 0.03));
  const bool clustered = rng->Uniform() < 0.5;
  const int64_t centres = 1 + static_cast<int64_t>(rng->Below(5));
  std::vector<double> ct(static_cast<size_t>(centres)), cb(static_cast<size_t>(centres));
  for (int64_t c = 0; c < centres; c++) {
    ct[static_cast<size_t>(c)] = between(rng, 0, static_cast<double>(f->steps));
    cb[static_cast<size_t>(c)] = between(rng, 0, ex7::kBins);
  }
  const double spread_t = between(rng, 2, 20), spread_b = between(rng, 1, 8);
  for (int64_t k = 0; k < count; k++) {
    double t, bin;
    if (clustered) {
      const size_t c = rng->Below(static_cast<uint64_t>(centres));
      t = ct[c] + spread_t * rng->Normal();
      bin = cb[c] + spread_b * rng->Normal();
    } else {
      t = between(rng, 0, static_cast<double>(f->steps));
      bin = between(rng, 0, ex7::kBins);
    }
    speck(f, t, bin, between(rng, 0.5, 1.3), level * between(rng, 0.5, 1.5));
  }
}

// Vertical strokes one or two steps wide spanning 40 bins or more, alone or
// as a train at a steady interval.
void strokes(Field* f, Rng* rng, double level) {
  const int64_t count = 1 + static_cast<int64_t>(rng->Below(8));
  const bool train = rng->Uniform() < 0.5;
  const double every = between(rng, 3, 30);
  double t = between(rng, 0, static_cast<double>(f->steps));
  for (int64_t k = 0; k < count; k++) {
    const Stretch bins = stretch(rng, ex7::kBins, 40);
    const int64_t width = 1 + static_cast<int64_t>(rng->Below(2));
    const double v = level * between(rng, 0.5, 1.5);
    const int64_t at = static_cast<int64_t>(t);
    for (int64_t w = 0; w < width; w++) {
      for (int64_t bin = bins.first; bin < bins.first + bins.length; bin++) {
        f->Add(at + w, bin, v * between(rng, 0.6, 1.0));
      }
    }
    t = train ? t + every : between(rng, 0, static_cast<double>(f->steps));
  }
}

// Steady tones of at least 30 steps (or the whole image), wavering by up to a bin.
void tones(Field* f, Rng* rng, double level) {
  const int64_t count = 1 + static_cast<int64_t>(rng->Below(3));
  for (int64_t k = 0; k < count; k++) {
    const Stretch time = stretch(rng, f->steps, 30);
    const double bin = between(rng, 0, ex7::kBins - 1), waver = between(rng, 0, 1), period = between(rng, 10, 100);
    const double v = level * between(rng, 0.3, 1.0);
    for (int64_t t = time.first; t < time.first + time.length; t++) {
      const double b = bin + waver * std::sin(6.283185307179586 * static_cast<double>(t) / period);
      const int64_t low = static_cast<int64_t>(std::floor(b));
      const double frac = b - static_cast<double>(low);
      f->Add(t, low, v * (1 - frac));
      f->Add(t, low + 1, v * frac);
    }
  }
}

// A patch of rough texture over 20 bins or more, for 20 steps or more.
void texture(Field* f, Rng* rng, double level) {
  const Stretch time = stretch(rng, f->steps, 20);
  const Stretch bins = stretch(rng, ex7::kBins, 20);
  const double v = level * between(rng, 0.2, 0.6);
  for (int64_t t = time.first; t < time.first + time.length; t++) {
    for (int64_t bin = bins.first; bin < bins.first + bins.length; bin++) {
      f->Add(t, bin, v * std::abs(rng->Normal()));
    }
  }
}

}  // namespace

void AddClutter(uint64_t seed, int64_t steps, std::span<double> added) {
  if (steps <= 0 || added.size() != static_cast<size_t>(steps * ex7::kBins)) return;
  Rng rng(seed);
  Field f{steps, added};
  // One to all four kinds, each at a level of its own.
  bool any = false;
  while (!any) {
    if (rng.Uniform() < 0.5) { specks(&f, &rng, between(&rng, 10, 60)); any = true; }
    if (rng.Uniform() < 0.4) { strokes(&f, &rng, between(&rng, 10, 60)); any = true; }
    if (rng.Uniform() < 0.3) { tones(&f, &rng, between(&rng, 10, 60)); any = true; }
    if (rng.Uniform() < 0.3) { texture(&f, &rng, between(&rng, 10, 60)); any = true; }
  }
}

}  // namespace train
