#include "synth/compose.h"

#include <algorithm>
#include <cmath>

#include "synth/fmath.h"

namespace synth {

namespace {

// A random piecewise-linear curve over the steps: knots every `spacing`
// steps with values of spread `amount`; slow drifts and gusts.
std::vector<float> slowCurve(Rng& rng, int64_t steps, double spacing, double amount) {
  std::vector<float> out(steps, 0.0f);
  if (amount <= 0) return out;
  const double offset = rng.Range(0, spacing);
  double prev_t = -offset, prev_v = rng.Normal() * amount;
  double next_t = prev_t + spacing, next_v = rng.Normal() * amount;
  for (int64_t s = 0; s < steps; ++s) {
    while (s >= next_t) {
      prev_t = next_t;
      prev_v = next_v;
      next_t += spacing * rng.Range(0.6, 1.4);
      next_v = rng.Normal() * amount;
    }
    const double u = (s - prev_t) / (next_t - prev_t);
    out[s] = static_cast<float>(prev_v + (next_v - prev_v) * u);
  }
  return out;
}

double khzOfBin(int bin) { return (63 - bin) * 2.0; }

int binOfKhz(double khz) {
  return std::clamp(static_cast<int>(std::floor(BinOf(khz) + 0.5)), 0, kBins - 1);
}

// Amplitude in pixel levels that shows at `db` above the noise of the bin
// of `khz`.
double amplitudeAt(Canvas& canvas, double khz, double db) {
  return std::min(230.0, canvas.sigma(binOfKhz(khz)) * DbToRatio(db));
}

struct Recorder {
  std::vector<Event>* events;
  void add(Source source, std::string_view kind, double start, double end, double low, double high,
           double ratio) {
    Event e;
    e.source = source;
    e.kind = kind;
    e.start_ms = start;
    e.end_ms = end;
    e.low_khz = low;
    e.high_khz = high;
    e.visible = ratio > 0;
    e.snr_db = ratio > 0 ? RatioToDb(ratio) : 0.0;
    events->push_back(e);
  }
  void add(Source source, std::string_view kind, const Stroke& st, double ratio) {
    double low = 1e9, high = -1e9;
    for (int i = 0; i < st.count; ++i) {
      low = std::min({low, st.segments[i].from, st.segments[i].to});
      high = std::max({high, st.segments[i].from, st.segments[i].to});
    }
    add(source, kind, st.start, st.start + st.Duration(), low, high, ratio);
  }
};

// --- Bat calls. A voice is one individual: its own frequencies, call length
// and rhythm; each call varies a little around them.

enum class Voice { kLT, kST, kFmLow, kFmHigh, kCfHigh };

struct VoiceParams {
  Voice voice;
  double interval = 100;  // ms between calls
  double ref_khz = 40;    // where its loudness is measured
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
  double width = 0.7, harmonic = 0;
};

VoiceParams makeVoice(Rng& rng, Voice voice) {
  VoiceParams v;
  v.voice = voice;
  switch (voice) {
    case Voice::kLT:  // a: tail kHz, b: start kHz, c: length, d: sweep ms, e: tail drop
      v.a = rng.Range(38, 42);
      v.b = rng.Range(55, 65);
      v.c = rng.Range(4.5, 9.5);
      v.d = rng.Range(0.8, 2.2);
      v.e = rng.Range(0, 2);
      v.width = rng.Range(0.45, 0.8);
      v.harmonic = rng.Chance(0.15) ? rng.Range(0.08, 0.2) : 0;
      v.interval = rng.Range(50, 150);
      v.ref_khz = v.a;
      break;
    case Voice::kST:  // a: start, b: end, c: length, d: curvature, e: peak, f: peak width, g: floor
      v.a = rng.Range(46, 54);
      v.b = rng.Range(18, 22);
      v.c = rng.Range(1.2, 2.8);
      v.d = rng.Range(1.3, 2.5);
      v.e = rng.Range(25, 29);
      v.f = rng.Range(5, 9);
      v.g = rng.Range(0.25, 0.45);
      v.width = rng.Range(0.6, 1.0);
      v.harmonic = rng.Chance(0.35) ? rng.Range(0.08, 0.25) : 0;
      v.interval = rng.Range(30, 80);
      v.ref_khz = v.e;
      break;
    case Voice::kFmLow:  // a: start, b: end, c: length, d: curvature
      v.a = rng.Range(22, 26);
      v.b = rng.Range(17, 20);
      v.c = rng.Range(8, 22);
      v.d = rng.Range(0.8, 1.5);
      v.width = rng.Range(0.6, 1.1);
      v.interval = rng.Range(150, 450);
      v.ref_khz = (v.a + v.b) / 2;
      break;
    case Voice::kFmHigh:  // a: start, b: end, c: length, d: curvature
      v.a = rng.Range(70, 112);
      v.b = rng.Range(45, 60);
      v.c = rng.Range(1, 5);
      v.d = rng.Range(1.2, 2.5);
      v.width = rng.Range(0.6, 1.0);
      v.interval = rng.Range(40, 120);
      v.ref_khz = (v.a + v.b) / 2;
      break;
    case Voice::kCfHigh:  // a: constant kHz, b: length, c: final drop
      v.a = rng.Range(96, 114);
      v.b = rng.Range(15, 45);
      v.c = rng.Range(8, 15);
      v.width = rng.Range(0.4, 0.6);
      v.interval = rng.Range(60, 150);
      v.ref_khz = v.a;
      break;
  }
  return v;
}

// Length in ms of a typical call of the voice (for placing calls).
double callLength(const VoiceParams& v) {
  switch (v.voice) {
    case Voice::kLT:
    case Voice::kST:
    case Voice::kFmLow:
    case Voice::kFmHigh:
      return v.c;
    case Voice::kCfHigh:
      return v.b;
  }
  return 1;
}

Stroke makeCall(Rng& rng, const VoiceParams& v, double start, double amplitude) {
  Stroke st;
  st.start = start;
  st.amplitude = amplitude;
  st.width = v.width;
  st.harmonic = v.harmonic;
  st.samples_per_ms = 24;
  switch (v.voice) {
    case Voice::kLT: {
      const double length = std::clamp(v.c * rng.Range(0.85, 1.15), 4.0, 10.0);
      const double tail = v.a + rng.Normal() * 0.25;
      const double sweep = std::min(v.d * rng.Range(0.85, 1.15), 0.4 * length);
      st.count = 2;
      st.segments[0] = {sweep, v.b + rng.Normal(), tail, 2.0, 0.5, 0.9};
      st.segments[1] = {length - sweep, tail, tail - v.e, 1.0, 1.0, 0.8};
      st.attack = 0.3;
      st.release = rng.Range(0.5, 1.5);
      break;
    }
    case Voice::kST: {
      const double length = std::clamp(v.c * rng.Range(0.85, 1.15), 1.0, 3.0);
      st.segments[0] = {length, v.a + rng.Normal(), v.b + rng.Normal() * 0.5, v.d, 1.0, 1.0};
      st.peak_khz = v.e;
      st.peak_width = v.f;
      st.peak_floor = v.g;
      st.attack = 0.15;
      st.release = 0.3;
      break;
    }
    case Voice::kFmLow: {
      const double length = v.c * rng.Range(0.85, 1.15);
      st.segments[0] = {length, v.a + rng.Normal() * 0.5, v.b + rng.Normal() * 0.3, v.d, 0.8, 1.0};
      st.attack = 1.0;
      st.release = 2.0;
      break;
    }
    case Voice::kFmHigh: {
      const double length = v.c * rng.Range(0.85, 1.15);
      st.segments[0] = {length, v.a + rng.Normal() * 1.5, v.b + rng.Normal() * 0.7, v.d, 1.0, 1.0};
      st.peak_khz = (v.a + v.b) / 2;
      st.peak_width = 15;
      st.peak_floor = 0.4;
      st.attack = 0.2;
      st.release = 0.4;
      break;
    }
    case Voice::kCfHigh: {
      const double length = v.b * rng.Range(0.9, 1.1);
      const double cf = v.a + rng.Normal() * 0.2;
      st.count = 3;
      st.segments[0] = {0.8, cf - 4, cf, 1.0, 0.6, 1.0};
      st.segments[1] = {length - 2.3, cf, cf, 1.0, 1.0, 1.0};
      st.segments[2] = {1.5, cf, cf - v.c, 1.0, 0.9, 0.5};
      st.attack = 0.5;
      st.release = 0.5;
      break;
    }
  }
  return st;
}

Source sourceOf(Voice v) {
  if (v == Voice::kLT) return Source::kLT;
  if (v == Voice::kST) return Source::kST;
  return Source::kOtherBat;
}

std::string_view kindOf(Voice v) {
  switch (v) {
    case Voice::kLT: return "lt-call";
    case Voice::kST: return "st-call";
    case Voice::kFmLow: return "fm-low";
    case Voice::kFmHigh: return "fm-high";
    case Voice::kCfHigh: return "cf-high";
  }
  return "";
}

// One bat passing: a train of calls with jittered intervals, a loudness that
// rises and falls over the pass, calls cut by the image's edges, and at
// least one call inside the image.
void drawPass(Rng& rng, Voice voice, double db, Canvas& canvas, Recorder& rec) {
  const VoiceParams v = makeVoice(rng, voice);
  const double steps = static_cast<double>(canvas.steps());
  const double length = callLength(v);
  double begin = -length, end = steps;
  if (rng.Chance(0.4)) {  // the pass starts or ends within the image
    const double span = rng.Range(0.2, 1.0) * steps;
    begin = rng.Range(-length, steps - std::min(span, steps) * 0.5);
    end = begin + span;
  }
  std::vector<double> times;
  for (double t = begin + rng.Range(0, v.interval); t < end; t += v.interval * rng.Range(0.85, 1.15)) {
    if (rng.Chance(0.05)) continue;  // a call lost in the recording
    times.push_back(t);
  }
  const bool seen = std::any_of(times.begin(), times.end(), [&](double t) {
    return t + 0.5 * length > 0 && t < steps - 0.5;
  });
  if (!seen) times.push_back(rng.Range(0, std::max(steps - length, 0.5)));

  // Loudness over the pass: a peak somewhere, falling away on both sides,
  // with per-call variation; the loudest call sits at `db`.
  const double peak_t = rng.Range(begin, end);
  const double half = std::max(end - begin, 1.0) * rng.Range(0.4, 1.0);
  const double fall = rng.Range(0, 12);
  std::vector<double> dbs(times.size());
  double loudest = -1e9;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double x = (times[i] - peak_t) / half;
    dbs[i] = -fall * x * x + rng.Normal() * 1.5;
    const bool inside = times[i] + length > 0 && times[i] < steps;
    if (inside) loudest = std::max(loudest, dbs[i]);
  }
  if (loudest < -1e8) loudest = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double amp = amplitudeAt(canvas, v.ref_khz, db + dbs[i] - loudest);
    const Stroke st = makeCall(rng, v, times[i], amp);
    rec.add(sourceOf(voice), kindOf(voice), st, canvas.Draw(st));
  }
}

Voice otherVoice(Rng& rng) {
  const double r = rng.Uniform();
  if (r < 0.35) return Voice::kFmLow;
  if (r < 0.75) return Voice::kFmHigh;
  return Voice::kCfHigh;
}

// --- Noises that are not bats.

enum class Noise { kInsectTone, kInsectTrill, kClick, kRain, kLowNoise, kElectrical };
constexpr int kNoises = 6;

double insectBand(Rng& rng) { return rng.Chance(0.5) ? rng.Range(10, 20) : rng.Range(60, 90); }

// Start and length of something long: the whole image or a long stretch.
void longSpan(Rng& rng, double steps, double shortest, double* start, double* length) {
  if (rng.Chance(0.6)) {
    *start = -rng.Range(1, 50);
    *length = steps - *start + rng.Range(1, 50);
  } else {
    *length = rng.Range(shortest, std::max(shortest, 0.8 * steps) + 1);
    *start = rng.Range(-0.3 * *length, steps - 0.3 * *length);
  }
}

// A rain speck: a block of steps x bins.
struct Speck {
  int64_t step = 0, steps = 1;
  int bin = 0, bins = 1;
};

// Whether a speck would land within 3 steps and 6 bins of another one.
bool crowded(const std::vector<Speck>& specks, const Speck& sp) {
  for (const Speck& o : specks) {
    const bool near_in_time = sp.step < o.step + o.steps + 3 && o.step < sp.step + sp.steps + 3;
    const bool near_in_bins = sp.bin < o.bin + o.bins + 6 && o.bin < sp.bin + sp.bins + 6;
    if (near_in_time && near_in_bins) return true;
  }
  return false;
}

void drawNoise(Rng& rng, Noise noise, double db, Canvas& canvas, Recorder& rec) {
  const double steps = static_cast<double>(canvas.steps());
  switch (noise) {
    case Noise::kInsectTone: {
      const double khz = insectBand(rng);
      Stroke st;
      longSpan(rng, steps, 150, &st.start, &st.segments[0].ms);
      const double total = st.segments[0].ms;
      st.count = 3;
      double f = khz;
      for (int i = 0; i < 3; ++i) {
        const double next = khz + rng.Normal() * 0.4;
        st.segments[i] = {total / 3, f, next, 1.0, rng.Range(0.7, 1.0), rng.Range(0.7, 1.0)};
        f = next;
      }
      st.segments[1].level_from = st.segments[0].level_to;
      st.segments[2].level_from = st.segments[1].level_to;
      st.amplitude = amplitudeAt(canvas, khz, db);
      st.width = rng.Range(0.4, 0.7);
      st.harmonic = khz < 30 && rng.Chance(0.5) ? rng.Range(0.2, 0.5) : 0;
      st.attack = st.release = 5;
      st.samples_per_ms = 1;
      rec.add(Source::kNoise, "insect-tone", st, canvas.Draw(st));
      break;
    }
    case Noise::kInsectTrill: {
      const double khz = insectBand(rng);
      double start = 0, length = 0;
      longSpan(rng, steps, 100, &start, &length);
      const double pulse = rng.Range(2, 12), gap = rng.Range(2, 15);
      const double amp = amplitudeAt(canvas, khz, db);
      const double width = rng.Range(0.4, 0.8);
      double peak = 0;
      for (double t = start; t < start + length && t < steps; t += pulse + gap) {
        if (t + pulse < 0) continue;
        Stroke st;
        st.start = t;
        const double f = khz + rng.Normal() * 0.2;
        st.segments[0] = {pulse * rng.Range(0.9, 1.1), f, f - rng.Range(0, 0.5), 1.0, 1.0, 1.0};
        st.amplitude = amp * rng.Range(0.75, 1.0);
        st.width = width;
        st.attack = st.release = 0.5;
        st.samples_per_ms = 4;
        peak = std::max(peak, canvas.Draw(st));
      }
      rec.add(Source::kNoise, "insect-trill", start, start + length, khz - 1, khz + 1, peak);
      break;
    }
    case Noise::kClick: {
      const int count = static_cast<int>(rng.Int(1, 8));
      for (int i = 0; i < count; ++i) {
        const int64_t step = rng.Int(0, canvas.steps() - 1);
        const double low = rng.Range(2, 15), high = rng.Range(80, 126);
        const double amp = amplitudeAt(canvas, 40, db - rng.Range(0, 6));
        const double tilt = rng.Range(0, 0.7);
        double ratio = canvas.Click(step, low, high, amp, tilt);
        if (rng.Chance(0.3)) ratio = std::max(ratio, canvas.Click(step + 1, low, high, amp * 0.5, tilt));
        rec.add(Source::kNoise, "click", step, step + 1, low, high, ratio);
      }
      break;
    }
    case Noise::kRain: {
      // Drops fall at a rate per ms, and each lands apart from the others:
      // specks that touched could stack into a short sweep and forge a call.
      const double rate = rng.Range(0.05, 0.35);
      const int64_t count = std::max<int64_t>(1, std::llround(rate * steps));
      const double amp = amplitudeAt(canvas, 60, db);
      std::vector<Speck> specks;
      double peak = 0;
      for (int64_t i = 0; i < count; ++i) {
        Speck sp;
        sp.step = rng.Int(0, canvas.steps() - 1);
        sp.steps = rng.Int(1, 2);
        sp.bin = static_cast<int>(rng.Int(0, kBins - 1));
        sp.bins = static_cast<int>(rng.Int(1, 3));
        const double level = amp * rng.Range(0.3, 1.0);
        if (crowded(specks, sp)) continue;
        specks.push_back(sp);
        peak = std::max(peak, canvas.Block(sp.step, sp.steps, sp.bin, sp.bins, level));
      }
      rec.add(Source::kNoise, "rain", 0, steps, 2, 126, peak);
      break;
    }
    case Noise::kLowNoise: {
      double start = 0, length = 0;
      longSpan(rng, steps, 60, &start, &length);
      const double amp = amplitudeAt(canvas, 6, db);
      const std::vector<float> gust = slowCurve(rng, canvas.steps(), rng.Range(5, 40), 0.5);
      const double top = rng.Range(10, 14);
      double peak = 0;
      for (int64_t s = 0; s < canvas.steps(); ++s) {
        if (s < start || s >= start + length) continue;
        const double g = std::clamp(0.6 + gust[s], 0.05, 1.0);
        for (int bin = binOfKhz(top); bin < kBins; ++bin) {
          const double fade = std::clamp((top - khzOfBin(bin)) / (top - 6), 0.0, 1.0);
          peak = std::max(peak, canvas.Block(s, 1, bin, 1, amp * g * fade * rng.Range(0.7, 1.0)));
        }
      }
      rec.add(Source::kNoise, "low-noise", start, start + length, 2, top, peak);
      break;
    }
    case Noise::kElectrical: {
      const double khz = rng.Range(4, 124);
      Stroke st;
      const double shortest = std::max(25.0, 0.1 * steps);
      st.segments[0].ms = rng.Range(shortest, std::max(shortest, 0.45 * steps) + 1);
      st.segments[0].from = st.segments[0].to = khz;
      st.start = rng.Range(-0.2 * st.segments[0].ms, steps - 0.5 * st.segments[0].ms);
      st.amplitude = amplitudeAt(canvas, khz, db);
      st.width = 0.35;
      st.harmonic = khz < 62 && rng.Chance(0.4) ? rng.Range(0.2, 0.6) : 0;
      st.attack = st.release = 0;
      st.samples_per_ms = 1;
      rec.add(Source::kNoise, "electrical-tone", st, canvas.Draw(st));
      break;
    }
  }
}

// Up to `most` different noises, each at its own level.
void drawNoises(Rng& rng, int count, double min_db, double max_db, Canvas& canvas, Recorder& rec) {
  bool used[kNoises] = {};
  for (int i = 0; i < count; ++i) {
    int n = static_cast<int>(rng.Int(0, kNoises - 1));
    while (used[n]) n = (n + 1) % kNoises;
    used[n] = true;
    drawNoise(rng, static_cast<Noise>(n), rng.Range(min_db, max_db), canvas, rec);
  }
}

// Rain specks, most often with a steady tone (insect tone, trill or
// electrical tone) or clicks over them: the noise most easily taken for
// calls, since specks can line up into a sweep by chance.
void drawConfusable(Rng& rng, double min_db, double max_db, Canvas& canvas, Recorder& rec) {
  constexpr Noise kOthers[4] = {Noise::kInsectTone, Noise::kInsectTrill, Noise::kElectrical,
                                Noise::kClick};
  if (rng.Chance(0.7)) drawNoise(rng, kOthers[rng.Int(0, 3)], rng.Range(min_db, max_db), canvas, rec);
  drawNoise(rng, Noise::kRain, rng.Range(min_db, max_db), canvas, rec);
}

}  // namespace

void DrawBackground(Rng& rng, Canvas& canvas) {
  const int64_t steps = canvas.steps();
  const double base = rng.Chance(0.1) ? rng.Range(3, 15) : rng.Range(15, 95);
  const double spread = rng.Range(1.5, 8);
  const double low_rise = rng.Range(0, 35), low_knee = rng.Range(12, 40);
  const double tilt = rng.Range(-10, 10);
  struct Bump { double bin, width, height; } bumps[3];
  const int nbumps = static_cast<int>(rng.Int(0, 3));
  for (int i = 0; i < nbumps; ++i)
    bumps[i] = {rng.Range(0, kBins), rng.Range(2, 10), rng.Range(-10, 15)};

  float level[kBins];
  for (int b = 0; b < kBins; ++b) {
    const double khz = khzOfBin(b);
    const double low = std::max(0.0, 1.0 - khz / low_knee);
    double l = base + low_rise * low * low + tilt * khz / 126 + rng.Range(-2, 2);
    for (int i = 0; i < nbumps; ++i) {
      const double x = (b - bumps[i].bin) / bumps[i].width;
      l += bumps[i].height * Exp(-0.5 * x * x);
    }
    level[b] = static_cast<float>(l);
    canvas.sigma(b) = static_cast<float>(
        std::max(0.8, spread * rng.Range(0.75, 1.3) * (1.0 + 0.5 * low * low_rise / 35)));
  }

  const std::vector<float> drift = slowCurve(rng, steps, rng.Range(40, 300), rng.Chance(0.6) ? rng.Range(0, 8) : 0);
  std::vector<float> band_drift;
  int band_lo = 0, band_hi = -1;
  if (rng.Chance(0.3)) {
    band_lo = static_cast<int>(rng.Int(0, kBins - 1));
    band_hi = std::min(kBins - 1, band_lo + static_cast<int>(rng.Int(3, 30)));
    band_drift = slowCurve(rng, steps, rng.Range(20, 200), rng.Range(2, 10));
  }
  for (int64_t s = 0; s < steps; ++s) {
    for (int b = 0; b < kBins; ++b) {
      float l = level[b] + drift[s];
      if (b >= band_lo && b <= band_hi) {
        // Fades in over a few bins at either edge of the band.
        const double edge = std::min(b - band_lo + 1, band_hi - b + 1) / 4.0;
        l += static_cast<float>(std::min(1.0, edge) * band_drift[s]);
      }
      canvas.level(s, b) = l;
    }
  }

  // Constant tones over most of the image: part of the background, which
  // the median removal is there to take away.
  if (rng.Chance(0.35)) {
    const int count = static_cast<int>(rng.Int(1, 3));
    for (int i = 0; i < count; ++i) {
      const int bin = static_cast<int>(rng.Int(0, kBins - 1));
      const double amp = rng.Range(5, 60);
      int64_t from = 0, to = steps;
      if (rng.Chance(0.3)) {
        const int64_t length = static_cast<int64_t>(std::ceil(rng.Range(0.55, 1.0) * steps));
        from = rng.Int(0, steps - length);
        to = from + length;
      }
      const bool spill = rng.Chance(0.5);
      for (int64_t s = from; s < to; ++s) {
        canvas.level(s, bin) += static_cast<float>(amp);
        if (spill && bin > 0) canvas.level(s, bin - 1) += static_cast<float>(0.3 * amp);
        if (spill && bin < kBins - 1) canvas.level(s, bin + 1) += static_cast<float>(0.3 * amp);
      }
    }
  }
}

std::vector<Event> DrawContent(Rng& rng, Category category, double min_db, double max_db,
                               Canvas& canvas, bool confusable) {
  std::vector<Event> events;
  Recorder rec{&events};
  auto db = [&] { return rng.Range(min_db, max_db); };
  switch (category) {
    case Category::kLT:
      drawPass(rng, Voice::kLT, db(), canvas, rec);
      if (rng.Chance(0.15)) drawPass(rng, Voice::kLT, db(), canvas, rec);
      break;
    case Category::kST:
      drawPass(rng, Voice::kST, db(), canvas, rec);
      if (rng.Chance(0.15)) drawPass(rng, Voice::kST, db(), canvas, rec);
      break;
    case Category::kBoth:
      drawPass(rng, Voice::kLT, db(), canvas, rec);
      drawPass(rng, Voice::kST, db(), canvas, rec);
      break;
    case Category::kBat:
      drawPass(rng, otherVoice(rng), db(), canvas, rec);
      if (rng.Chance(0.25)) drawPass(rng, otherVoice(rng), db(), canvas, rec);
      break;
    case Category::kNonBat: {
      if (confusable) {
        drawConfusable(rng, min_db, max_db, canvas, rec);
        return events;
      }
      const double r = rng.Uniform();
      const int count = r < 0.15 ? 0 : r < 0.65 ? 1 : r < 0.9 ? 2 : 3;
      drawNoises(rng, count, min_db, max_db, canvas, rec);
      return events;
    }
  }
  // Other bats beside the targets, and noise over any bat image.
  if (category != Category::kBat && rng.Chance(0.12)) drawPass(rng, otherVoice(rng), db(), canvas, rec);
  if (confusable) {
    drawConfusable(rng, min_db, max_db, canvas, rec);
  } else if (rng.Chance(0.35)) {
    drawNoises(rng, static_cast<int>(rng.Int(1, 2)), min_db, max_db, canvas, rec);
  }
  return events;
}

}  // namespace synth
