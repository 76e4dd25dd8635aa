#include "synth/compose.h"

#include <algorithm>
#include <cmath>

#include "synth/family.h"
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
    Event event;
    event.source = source;
    event.kind = kind;
    event.start_ms = start;
    event.end_ms = end;
    event.low_khz = low;
    event.high_khz = high;
    event.visible = ratio > 0;
    event.snr_db = ratio > 0 ? RatioToDb(ratio) : 0.0;
    events->push_back(event);
  }
  void add(Source source, std::string_view kind, const Stroke& stroke, double ratio) {
    double low = 1e9, high = -1e9;
    for (int i = 0; i < stroke.count; ++i) {
      low = std::min({low, stroke.segments[i].from, stroke.segments[i].to});
      high = std::max({high, stroke.segments[i].from, stroke.segments[i].to});
    }
    add(source, kind, stroke.start, stroke.start + stroke.Duration(), low, high, ratio);
  }
};

// --- Bat calls. A voice is one individual: its own frequencies, call length
// and rhythm; each call varies a little around them.

enum class Voice { kLT, kST, kFmLow, kFmHigh, kCfHigh, kFmSteep, kQcfMid, kFmMid };

struct VoiceParams {
  Voice voice;
  double interval = 100;     // ms between calls
  double ref_khz = 40;       // where its loudness is measured
  double start_khz = 0;      // where the call starts (cf-high, qcf-mid: the tone)
  double end_khz = 0;        // where its sweep ends (lt-call: the tail)
  double length_ms = 0;      // of a typical call
  double sweep_ms = 0;       // lt-call: the steep sweep before the tail
  double curvature = 1;      // power of the sweep's shape, 1 for a straight one
  double drop_khz = 0;       // lt-call: fall of the tail; cf-high, qcf-mid: the final drop
  double peak_khz = 0;       // st-call: where the call is loudest ...
  double peak_width_khz = 8;  //  ... falling away as a Gaussian of this sigma
  double peak_floor = 1;     //  ... down to this share
  double width = 0.7, harmonic = 0;
  double echo_ms = 0, echo_level = 0;  // world 2: a copy of each call, later and fainter
};

// A range that is wider in world 2.
double pick(Rng& rng, bool wide, double lo, double hi, double wide_lo, double wide_hi) {
  return wide ? rng.Range(wide_lo, wide_hi) : rng.Range(lo, hi);
}

VoiceParams makeVoice(Rng& rng, Voice voice, bool wide) {
  VoiceParams params;
  params.voice = voice;
  switch (voice) {
    case Voice::kLT:
      params.end_khz = pick(rng, wide, 38, 42, 36, 43);
      params.start_khz = pick(rng, wide, 55, 65, 50, 72);
      params.length_ms = pick(rng, wide, 4.5, 9.5, 3.5, 11.5);
      params.sweep_ms = pick(rng, wide, 0.8, 2.2, 0.5, 3.0);
      params.drop_khz = pick(rng, wide, 0, 2, 0, 4);
      params.width = pick(rng, wide, 0.45, 0.8, 0.4, 0.9);
      params.harmonic = rng.Chance(wide ? 0.25 : 0.15) ? pick(rng, wide, 0.08, 0.2, 0.05, 0.3) : 0;
      params.interval = pick(rng, wide, 50, 150, 40, 200);
      params.ref_khz = params.end_khz;
      break;
    case Voice::kST:
      params.start_khz = pick(rng, wide, 46, 54, 42, 60);
      params.end_khz = pick(rng, wide, 18, 22, 16, 24);
      params.length_ms = pick(rng, wide, 1.2, 2.8, 0.8, 4.0);
      params.curvature = pick(rng, wide, 1.3, 2.5, 1.1, 3.0);
      params.peak_khz = pick(rng, wide, 25, 29, 23, 31);
      params.peak_width_khz = pick(rng, wide, 5, 9, 4, 11);
      params.peak_floor = pick(rng, wide, 0.25, 0.45, 0.15, 0.6);
      params.width = pick(rng, wide, 0.6, 1.0, 0.5, 1.1);
      params.harmonic = rng.Chance(wide ? 0.45 : 0.35) ? pick(rng, wide, 0.08, 0.25, 0.05, 0.35) : 0;
      params.interval = pick(rng, wide, 30, 80, 25, 110);
      params.ref_khz = params.peak_khz;
      break;
    case Voice::kFmLow:
      params.start_khz = pick(rng, wide, 22, 26, 21, 28);
      params.end_khz = pick(rng, wide, 17, 20, 15, 21);
      params.length_ms = pick(rng, wide, 8, 22, 6, 26);
      params.curvature = pick(rng, wide, 0.8, 1.5, 0.7, 1.8);
      params.width = pick(rng, wide, 0.6, 1.1, 0.5, 1.2);
      params.interval = pick(rng, wide, 150, 450, 120, 500);
      params.ref_khz = (params.start_khz + params.end_khz) / 2;
      break;
    case Voice::kFmHigh:
      params.start_khz = pick(rng, wide, 70, 112, 66, 118);
      params.end_khz = pick(rng, wide, 45, 60, 43, 62);
      params.length_ms = pick(rng, wide, 1, 5, 0.8, 6);
      params.curvature = pick(rng, wide, 1.2, 2.5, 1.1, 3.0);
      params.width = pick(rng, wide, 0.6, 1.0, 0.5, 1.1);
      params.interval = pick(rng, wide, 40, 120, 30, 150);
      params.ref_khz = (params.start_khz + params.end_khz) / 2;
      break;
    case Voice::kCfHigh:
      params.start_khz = pick(rng, wide, 96, 114, 90, 118);
      params.length_ms = pick(rng, wide, 15, 45, 10, 55);
      params.drop_khz = pick(rng, wide, 8, 15, 6, 18);
      params.width = pick(rng, wide, 0.4, 0.6, 0.35, 0.7);
      params.interval = pick(rng, wide, 60, 150, 50, 180);
      params.ref_khz = params.start_khz;
      break;
    // Other bats whose calls cross the LT and ST bands (world 2 only).
    case Voice::kFmSteep:  // a broadband sweep from high above both bands
      params.start_khz = rng.Range(85, 120);
      params.end_khz = rng.Range(26, 36);
      params.length_ms = rng.Range(1, 4);
      params.curvature = rng.Range(1.5, 3);
      params.width = rng.Range(0.6, 1.0);
      params.interval = rng.Range(40, 120);
      params.ref_khz = (params.start_khz + params.end_khz) / 2;
      break;
    case Voice::kQcfMid:  // a short sweep into a tone above the LT tail
      params.start_khz = rng.Range(48, 57);
      params.length_ms = rng.Range(5, 14);
      params.sweep_ms = rng.Range(0.8, 2.5);
      params.drop_khz = rng.Range(1, 3);
      params.end_khz = params.start_khz + rng.Range(6, 14);  // where the sweep begins
      params.width = rng.Range(0.45, 0.8);
      params.interval = rng.Range(50, 150);
      params.ref_khz = params.start_khz;
      break;
    case Voice::kFmMid:  // a sweep through the LT band with no tail
      params.start_khz = rng.Range(60, 78);
      params.end_khz = rng.Range(28, 34);
      params.length_ms = rng.Range(2, 7);
      params.curvature = rng.Range(1.2, 2.0);
      params.width = rng.Range(0.5, 0.9);
      params.interval = rng.Range(50, 150);
      params.ref_khz = (params.start_khz + params.end_khz) / 2;
      break;
  }
  const bool target = voice == Voice::kLT || voice == Voice::kST;
  if (wide && !target && rng.Chance(0.2)) params.harmonic = rng.Range(0.05, 0.3);
  if (wide && rng.Chance(0.3)) {
    params.echo_ms = rng.Range(1.5, 6);
    params.echo_level = rng.Range(0.15, 0.45);
  }
  return params;
}

Stroke makeCall(Rng& rng, const VoiceParams& params, double start, double amplitude, bool wide) {
  Stroke stroke;
  stroke.start = start;
  stroke.amplitude = amplitude;
  stroke.width = params.width;
  stroke.harmonic = params.harmonic;
  stroke.samples_per_ms = 24;
  switch (params.voice) {
    case Voice::kLT: {
      const double length = wide ? std::clamp(params.length_ms * rng.Range(0.8, 1.2), 3.0, 12.0)
                                 : std::clamp(params.length_ms * rng.Range(0.85, 1.15), 4.0, 10.0);
      const double tail = params.end_khz + rng.Normal() * 0.25;
      const double sweep = std::min(params.sweep_ms * rng.Range(0.85, 1.15), 0.4 * length);
      stroke.count = 2;
      stroke.segments[0] = {sweep, params.start_khz + rng.Normal(), tail, 2.0, 0.5, 0.9};
      stroke.segments[1] = {length - sweep, tail, tail - params.drop_khz, 1.0, 1.0, 0.8};
      stroke.attack = 0.3;
      stroke.release = rng.Range(0.5, 1.5);
      break;
    }
    case Voice::kST: {
      const double length = wide ? std::clamp(params.length_ms * rng.Range(0.8, 1.2), 0.7, 4.5)
                                 : std::clamp(params.length_ms * rng.Range(0.85, 1.15), 1.0, 3.0);
      stroke.segments[0] = {length, params.start_khz + rng.Normal(), params.end_khz + rng.Normal() * 0.5,
                        params.curvature, 1.0, 1.0};
      stroke.peak_khz = params.peak_khz;
      stroke.peak_width = params.peak_width_khz;
      stroke.peak_floor = params.peak_floor;
      stroke.attack = 0.15;
      stroke.release = 0.3;
      break;
    }
    case Voice::kFmLow: {
      const double length = params.length_ms * rng.Range(0.85, 1.15);
      stroke.segments[0] = {length, params.start_khz + rng.Normal() * 0.5, params.end_khz + rng.Normal() * 0.3,
                        params.curvature, 0.8, 1.0};
      stroke.attack = 1.0;
      stroke.release = 2.0;
      break;
    }
    case Voice::kFmHigh:
    case Voice::kFmSteep:
    case Voice::kFmMid: {
      const double length = params.length_ms * rng.Range(0.85, 1.15);
      stroke.segments[0] = {length, params.start_khz + rng.Normal() * 1.5, params.end_khz + rng.Normal() * 0.7,
                        params.curvature, 1.0, 1.0};
      stroke.peak_khz = (params.start_khz + params.end_khz) / 2;
      stroke.peak_width = params.voice == Voice::kFmHigh ? 15 : 20;
      stroke.peak_floor = 0.4;
      stroke.attack = 0.2;
      stroke.release = 0.4;
      break;
    }
    case Voice::kCfHigh: {
      const double length = params.length_ms * rng.Range(0.9, 1.1);
      const double cf = params.start_khz + rng.Normal() * 0.2;
      stroke.count = 3;
      stroke.segments[0] = {0.8, cf - 4, cf, 1.0, 0.6, 1.0};
      stroke.segments[1] = {length - 2.3, cf, cf, 1.0, 1.0, 1.0};
      stroke.segments[2] = {1.5, cf, cf - params.drop_khz, 1.0, 0.9, 0.5};
      stroke.attack = 0.5;
      stroke.release = 0.5;
      break;
    }
    case Voice::kQcfMid: {
      const double length = params.length_ms * rng.Range(0.85, 1.15);
      const double tone = params.start_khz + rng.Normal() * 0.3;
      const double sweep = std::min(params.sweep_ms, 0.4 * length);
      stroke.count = 2;
      stroke.segments[0] = {sweep, params.end_khz + rng.Normal(), tone, 2.0, 0.6, 1.0};
      stroke.segments[1] = {length - sweep, tone, tone - params.drop_khz, 1.0, 1.0, 0.7};
      stroke.attack = 0.3;
      stroke.release = 0.8;
      break;
    }
  }
  return stroke;
}

Source sourceOf(Voice voice) {
  if (voice == Voice::kLT) return Source::kLT;
  if (voice == Voice::kST) return Source::kST;
  return Source::kOtherBat;
}

std::string_view kindOf(Voice voice) {
  switch (voice) {
    case Voice::kLT: return "lt-call";
    case Voice::kST: return "st-call";
    case Voice::kFmLow: return "fm-low";
    case Voice::kFmHigh: return "fm-high";
    case Voice::kCfHigh: return "cf-high";
    case Voice::kFmSteep: return "fm-steep";
    case Voice::kQcfMid: return "qcf-mid";
    case Voice::kFmMid: return "fm-mid";
  }
  return "";
}

// One bat passing: a train of calls with jittered intervals, a loudness that
// rises and falls over the pass, calls cut by the image's edges, and at
// least one call inside the image. With `with` the calls come at the moments
// of another pass's calls (two bats calling together), a few ms apart.
// Returns the calls' start times.
std::vector<double> drawPass(Rng& rng, Voice voice, double db, Canvas& canvas, Recorder& recorder,
                             const World& world, const std::vector<double>* with = nullptr) {
  const VoiceParams params = makeVoice(rng, voice, world.Wide());
  const double steps = static_cast<double>(canvas.steps());
  const double length = params.length_ms;
  double begin = -length, end = steps;
  std::vector<double> times;
  if (with != nullptr) {
    for (double t : *with)
      if (rng.Chance(0.8)) times.push_back(t + rng.Range(-3, 8));
    if (!times.empty()) {
      begin = times.front();
      end = times.back() + length;
    }
  } else {
    if (rng.Chance(0.4)) {  // the pass starts or ends within the image
      const double span = rng.Range(0.2, 1.0) * steps;
      begin = rng.Range(-length, steps - std::min(span, steps) * 0.5);
      end = begin + span;
    }
    for (double t = begin + rng.Range(0, params.interval); t < end;
         t += params.interval * rng.Range(0.85, 1.15)) {
      if (rng.Chance(0.05)) continue;  // a call lost in the recording
      times.push_back(t);
    }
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
    const double amplitude = amplitudeAt(canvas, params.ref_khz, db + dbs[i] - loudest);
    const Stroke stroke = makeCall(rng, params, times[i], amplitude, world.Wide());
    double ratio = canvas.Draw(stroke);
    if (params.echo_level > 0) {
      Stroke echo = stroke;
      echo.start += params.echo_ms;
      echo.amplitude *= params.echo_level;
      ratio = std::max(ratio, canvas.Draw(echo));
    }
    recorder.add(sourceOf(voice), kindOf(voice), stroke, ratio);
  }
  return times;
}

// Another bat: in world 1 fm-low 35 %, fm-high 40 %, cf-high 25 %.
Voice otherVoice(Rng& rng, const World& world) {
  constexpr Voice kVoices[6] = {Voice::kFmLow,   Voice::kFmHigh, Voice::kCfHigh,
                                Voice::kFmSteep, Voice::kQcfMid, Voice::kFmMid};
  constexpr Family kOf[6] = {Family::kFmLow,   Family::kFmHigh, Family::kCfHigh,
                             Family::kFmSteep, Family::kQcfMid, Family::kFmMid};
  constexpr double kWorld1[6] = {0.35, 0.40, 0.25, 0, 0, 0};
  constexpr double kWorld2[6] = {0.2, 0.2, 0.15, 0.15, 0.15, 0.15};
  double weights[6], total = 0;
  for (int i = 0; i < 6; ++i) {
    weights[i] = world.allowed.Has(kOf[i]) ? (world.Wide() ? kWorld2[i] : kWorld1[i]) : 0;
    total += weights[i];
  }
  double left = rng.Uniform() * total;
  int last = 0;
  for (int i = 0; i < 6; ++i) {
    if (weights[i] <= 0) continue;
    last = i;
    if (left < weights[i]) return kVoices[i];
    left -= weights[i];
  }
  return kVoices[last];
}

// --- Noises that are not bats.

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
bool crowded(const std::vector<Speck>& specks, const Speck& speck) {
  for (const Speck& other : specks) {
    const bool near_in_time = speck.step < other.step + other.steps + 3 && other.step < speck.step + speck.steps + 3;
    const bool near_in_bins = speck.bin < other.bin + other.bins + 6 && other.bin < speck.bin + speck.bins + 6;
    if (near_in_time && near_in_bins) return true;
  }
  return false;
}

// World 1's rain: few specks, each apart from the others.
double sparseRain(Rng& rng, double db, Canvas& canvas) {
  const double steps = static_cast<double>(canvas.steps());
  const double rate = rng.Range(0.05, 0.35);
  const int64_t count = std::max<int64_t>(1, std::llround(rate * steps));
  const double amplitude = amplitudeAt(canvas, 60, db);
  std::vector<Speck> specks;
  double peak = 0;
  for (int64_t i = 0; i < count; ++i) {
    Speck speck;
    speck.step = rng.Int(0, canvas.steps() - 1);
    speck.steps = rng.Int(1, 2);
    speck.bin = static_cast<int>(rng.Int(0, kBins - 1));
    speck.bins = static_cast<int>(rng.Int(1, 3));
    const double level = amplitude * rng.Range(0.3, 1.0);
    if (crowded(specks, speck)) continue;
    specks.push_back(speck);
    peak = std::max(peak, canvas.Block(speck.step, speck.steps, speck.bin, speck.bins, level));
  }
  return peak;
}

// Rain as it falls on a detector: drops land anywhere, touch, come in
// bursts and splash into clusters, from a few specks up to a tenth of the
// image covered.
double fallingRain(Rng& rng, double db, Canvas& canvas) {
  const int64_t steps = canvas.steps();
  const double cover = 0.002 * Exp(rng.Range(0, 3.9120230054281464));  // 0.2 % to 10 %
  const double amplitude = amplitudeAt(canvas, 60, db);
  // The rate over time: steady, or bursts over a quieter patter.
  std::vector<float> rate(steps, 1.0f);
  if (rng.Chance(0.5)) {
    const int bursts = static_cast<int>(rng.Int(1, 4));
    for (int64_t s = 0; s < steps; ++s) rate[s] = 0.3f;
    for (int i = 0; i < bursts; ++i) {
      const int64_t length = std::max<int64_t>(3, static_cast<int64_t>(rng.Range(0.05, 0.3) * steps));
      const int64_t from = rng.Int(0, std::max<int64_t>(0, steps - length));
      for (int64_t s = from; s < std::min(steps, from + length); ++s) rate[s] = 3.0f;
    }
  }
  double total_rate = 0;
  for (float share : rate) total_rate += share;
  const double clustered = rng.Range(0, 0.6);
  const int64_t drops = std::max<int64_t>(
      1, std::llround(cover * static_cast<double>(steps) * kBins / (clustered > 0.3 ? 6.0 : 3.0)));
  double peak = 0;
  for (int64_t i = 0; i < drops; ++i) {
    // Where the drop lands in time, by the rate.
    double left = rng.Uniform() * total_rate;
    int64_t step = 0;
    while (step < steps - 1 && left >= rate[step]) left -= rate[step++];
    const int bin = static_cast<int>(rng.Int(0, kBins - 1));
    const double level = amplitude * rng.Range(0.2, 1.0);
    peak = std::max(peak, canvas.Block(step, rng.Int(1, 3), bin, static_cast<int>(rng.Int(1, 4)), level));
    if (rng.Chance(clustered)) {  // a splash: specks next to the drop
      const int splash = static_cast<int>(rng.Int(1, 5));
      for (int k = 0; k < splash; ++k) {
        const int64_t at = step + rng.Int(-2, 2);
        const int near = bin + static_cast<int>(rng.Int(-3, 3));
        peak = std::max(peak, canvas.Block(at, rng.Int(1, 2), near, static_cast<int>(rng.Int(1, 3)),
                                           level * rng.Range(0.4, 1.0)));
      }
    }
  }
  return peak;
}

void drawNoise(Rng& rng, Family noise, double db, Canvas& canvas, Recorder& recorder, const World& world) {
  const double steps = static_cast<double>(canvas.steps());
  switch (noise) {
    case Family::kInsectTone: {
      const double khz = insectBand(rng);
      Stroke stroke;
      longSpan(rng, steps, 150, &stroke.start, &stroke.segments[0].ms);
      const double total = stroke.segments[0].ms;
      stroke.count = 3;
      double f = khz;
      for (int i = 0; i < 3; ++i) {
        const double next = khz + rng.Normal() * 0.4;
        stroke.segments[i] = {total / 3, f, next, 1.0, rng.Range(0.7, 1.0), rng.Range(0.7, 1.0)};
        f = next;
      }
      stroke.segments[1].level_from = stroke.segments[0].level_to;
      stroke.segments[2].level_from = stroke.segments[1].level_to;
      stroke.amplitude = amplitudeAt(canvas, khz, db);
      stroke.width = rng.Range(0.4, 0.7);
      stroke.harmonic = khz < 30 && rng.Chance(0.5) ? rng.Range(0.2, 0.5) : 0;
      stroke.attack = stroke.release = 5;
      stroke.samples_per_ms = 1;
      recorder.add(Source::kNoise, "insect-tone", stroke, canvas.Draw(stroke));
      break;
    }
    case Family::kInsectTrill: {
      const double khz = insectBand(rng);
      double start = 0, length = 0;
      longSpan(rng, steps, 100, &start, &length);
      const double pulse = rng.Range(2, 12), gap = rng.Range(2, 15);
      const double amplitude = amplitudeAt(canvas, khz, db);
      const double width = rng.Range(0.4, 0.8);
      double peak = 0;
      for (double t = start; t < start + length && t < steps; t += pulse + gap) {
        if (t + pulse < 0) continue;
        Stroke stroke;
        stroke.start = t;
        const double f = khz + rng.Normal() * 0.2;
        stroke.segments[0] = {pulse * rng.Range(0.9, 1.1), f, f - rng.Range(0, 0.5), 1.0, 1.0, 1.0};
        stroke.amplitude = amplitude * rng.Range(0.75, 1.0);
        stroke.width = width;
        stroke.attack = stroke.release = 0.5;
        stroke.samples_per_ms = 4;
        peak = std::max(peak, canvas.Draw(stroke));
      }
      recorder.add(Source::kNoise, "insect-trill", start, start + length, khz - 1, khz + 1, peak);
      break;
    }
    case Family::kClick: {
      const int count = static_cast<int>(rng.Int(1, 8));
      for (int i = 0; i < count; ++i) {
        const int64_t step = rng.Int(0, canvas.steps() - 1);
        const double low = rng.Range(2, 15), high = rng.Range(80, 126);
        const double amplitude = amplitudeAt(canvas, 40, db - rng.Range(0, 6));
        const double tilt = rng.Range(0, 0.7);
        double ratio = canvas.Click(step, low, high, amplitude, tilt);
        if (rng.Chance(0.3)) ratio = std::max(ratio, canvas.Click(step + 1, low, high, amplitude * 0.5, tilt));
        recorder.add(Source::kNoise, "click", step, step + 1, low, high, ratio);
      }
      break;
    }
    case Family::kRain: {
      const double peak = world.Wide() ? fallingRain(rng, db, canvas) : sparseRain(rng, db, canvas);
      recorder.add(Source::kNoise, "rain", 0, steps, 2, 126, peak);
      break;
    }
    case Family::kLowNoise: {
      double start = 0, length = 0;
      longSpan(rng, steps, 60, &start, &length);
      const double amplitude = amplitudeAt(canvas, 6, db);
      const std::vector<float> gust = slowCurve(rng, canvas.steps(), rng.Range(5, 40), 0.5);
      const double top = rng.Range(10, 14);
      double peak = 0;
      for (int64_t s = 0; s < canvas.steps(); ++s) {
        if (s < start || s >= start + length) continue;
        const double g = std::clamp(0.6 + gust[s], 0.05, 1.0);
        for (int bin = binOfKhz(top); bin < kBins; ++bin) {
          const double fade = std::clamp((top - khzOfBin(bin)) / (top - 6), 0.0, 1.0);
          peak = std::max(peak, canvas.Block(s, 1, bin, 1, amplitude * g * fade * rng.Range(0.7, 1.0)));
        }
      }
      recorder.add(Source::kNoise, "low-noise", start, start + length, 2, top, peak);
      break;
    }
    case Family::kElectricalTone: {
      const double khz = rng.Range(4, 124);
      Stroke stroke;
      const double shortest = std::max(25.0, 0.1 * steps);
      stroke.segments[0].ms = rng.Range(shortest, std::max(shortest, 0.45 * steps) + 1);
      stroke.segments[0].from = stroke.segments[0].to = khz;
      stroke.start = rng.Range(-0.2 * stroke.segments[0].ms, steps - 0.5 * stroke.segments[0].ms);
      stroke.amplitude = amplitudeAt(canvas, khz, db);
      stroke.width = 0.35;
      stroke.harmonic = khz < 62 && rng.Chance(0.4) ? rng.Range(0.2, 0.6) : 0;
      stroke.attack = stroke.release = 0;
      stroke.samples_per_ms = 1;
      recorder.add(Source::kNoise, "electrical-tone", stroke, canvas.Draw(stroke));
      break;
    }
    case Family::kRustle: {  // leaves and grass: patchy broadband bursts
      const int bursts = static_cast<int>(rng.Int(1, 6));
      const double amplitude = amplitudeAt(canvas, 30, db);
      double peak = 0;
      for (int i = 0; i < bursts; ++i) {
        const int64_t length = rng.Int(5, 80);
        const int64_t from = rng.Int(-length / 2, canvas.steps() - 1);
        const double low = rng.Range(8, 40), high = low + rng.Range(10, 60);
        const double fill = rng.Range(0.3, 0.8);
        for (int64_t s = from; s < from + length; ++s) {
          for (int bin = binOfKhz(high); bin <= binOfKhz(low); ++bin) {
            if (!rng.Chance(fill)) continue;
            const double u = rng.Uniform();
            peak = std::max(peak, canvas.Block(s, 1, bin, 1, amplitude * u * u));
          }
        }
      }
      recorder.add(Source::kNoise, "rustle", 0, steps, 8, 100, peak);
      break;
    }
    case Family::kSweepTone: {  // a tone that glides slowly across the bands
      Stroke stroke;
      const double from = rng.Range(10, 120);
      const double to = std::clamp(from + (rng.Chance(0.5) ? 1 : -1) * rng.Range(10, 60), 6.0, 124.0);
      stroke.segments[0].ms = rng.Range(std::min(80.0, steps), std::max(80.0, steps) + 1);
      stroke.segments[0].from = from;
      stroke.segments[0].to = to;
      stroke.start = rng.Range(-0.3 * stroke.segments[0].ms, std::max(1.0, steps - 0.5 * stroke.segments[0].ms));
      stroke.amplitude = amplitudeAt(canvas, (from + to) / 2, db);
      stroke.width = rng.Range(0.35, 0.7);
      stroke.harmonic = to < 60 && from < 60 && rng.Chance(0.3) ? rng.Range(0.2, 0.5) : 0;
      stroke.attack = stroke.release = 3;
      stroke.samples_per_ms = 2;
      recorder.add(Source::kNoise, "sweep-tone", stroke, canvas.Draw(stroke));
      break;
    }
    case Family::kCrackle: {  // bursts of clicks over part of the band
      const int bursts = static_cast<int>(rng.Int(1, 4));
      const double amplitude = amplitudeAt(canvas, 40, db);
      double peak = 0;
      for (int i = 0; i < bursts; ++i) {
        const int64_t at = rng.Int(0, canvas.steps() - 1);
        const int64_t spread = rng.Int(5, 40);
        const int clicks = static_cast<int>(rng.Int(3, 25));
        for (int k = 0; k < clicks; ++k) {
          const double low = rng.Range(2, 80), high = low + rng.Range(10, 60);
          peak = std::max(peak, canvas.Click(at + rng.Int(0, spread), low, std::min(high, 126.0),
                                             amplitude * rng.Range(0.3, 1.0), rng.Range(0, 0.7)));
        }
      }
      recorder.add(Source::kNoise, "crackle", 0, steps, 2, 126, peak);
      break;
    }
    case Family::kPulsedTone: {  // a device's pulsed tone: steady pitch, steady rhythm
      const double khz = rng.Range(15, 120);
      const double pulse = rng.Range(2, 30), period = pulse + rng.Range(5, 200);
      double start = 0, length = 0;
      longSpan(rng, steps, 100, &start, &length);
      const double amplitude = amplitudeAt(canvas, khz, db);
      const double width = rng.Range(0.3, 0.5);
      double peak = 0;
      for (double t = start; t < start + length && t < steps; t += period * rng.Range(0.99, 1.01)) {
        if (t + pulse < 0) continue;
        Stroke stroke;
        stroke.start = t;
        stroke.segments[0] = {pulse, khz, khz, 1.0, 1.0, 1.0};
        stroke.amplitude = amplitude * rng.Range(0.9, 1.0);
        stroke.width = width;
        stroke.attack = stroke.release = 0.2;
        stroke.samples_per_ms = 2;
        peak = std::max(peak, canvas.Draw(stroke));
      }
      recorder.add(Source::kNoise, "pulsed-tone", start, start + length, khz - 1, khz + 1, peak);
      break;
    }
    default:
      break;
  }
}


// The noise families that may be drawn, in Family order.
std::vector<Family> noiseFamilies(const World& world) {
  std::vector<Family> out;
  const int last = static_cast<int>(world.Wide() ? Family::kPulsedTone : Family::kElectricalTone);
  for (int i = 0; i <= last; ++i)
    if (world.allowed.Has(static_cast<Family>(i))) out.push_back(static_cast<Family>(i));
  return out;
}

// `count` different noises, each at its own level (fewer when fewer may be
// drawn).
void drawNoises(Rng& rng, int count, double min_db, double max_db, Canvas& canvas, Recorder& recorder,
                const World& world) {
  const std::vector<Family> families = noiseFamilies(world);
  const int n = static_cast<int>(families.size());
  std::vector<bool> used(families.size(), false);
  for (int i = 0; i < std::min(count, n); ++i) {
    int k = static_cast<int>(rng.Int(0, n - 1));
    while (used[k]) k = (k + 1) % n;
    used[k] = true;
    drawNoise(rng, families[k], rng.Range(min_db, max_db), canvas, recorder, world);
  }
}

// Rain specks, most often with a steady tone (insect tone, trill or
// electrical tone; in world 2 also a pulsed or gliding tone) or clicks over
// them: the noise most easily taken for calls.
void drawConfusable(Rng& rng, double min_db, double max_db, Canvas& canvas, Recorder& recorder,
                    const World& world) {
  constexpr Family kOthers[6] = {Family::kInsectTone, Family::kInsectTrill, Family::kElectricalTone,
                                 Family::kClick,      Family::kPulsedTone,  Family::kSweepTone};
  std::vector<Family> others;
  for (int i = 0; i < (world.Wide() ? 6 : 4); ++i)
    if (world.allowed.Has(kOthers[i])) others.push_back(kOthers[i]);
  if (rng.Chance(0.7) && !others.empty()) {
    const Family other = others[rng.Int(0, static_cast<int64_t>(others.size()) - 1)];
    drawNoise(rng, other, rng.Range(min_db, max_db), canvas, recorder, world);
  }
  if (world.allowed.Has(Family::kRain))
    drawNoise(rng, Family::kRain, rng.Range(min_db, max_db), canvas, recorder, world);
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
  for (int bin = 0; bin < kBins; ++bin) {
    const double khz = khzOfBin(bin);
    const double low = std::max(0.0, 1.0 - khz / low_knee);
    double value = base + low_rise * low * low + tilt * khz / 126 + rng.Range(-2, 2);
    for (int i = 0; i < nbumps; ++i) {
      const double x = (bin - bumps[i].bin) / bumps[i].width;
      value += bumps[i].height * Exp(-0.5 * x * x);
    }
    level[bin] = static_cast<float>(value);
    canvas.sigma(bin) = static_cast<float>(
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
  for (int64_t step = 0; step < steps; ++step) {
    for (int bin = 0; bin < kBins; ++bin) {
      float value = level[bin] + drift[step];
      if (bin >= band_lo && bin <= band_hi) {
        // Fades in over a few bins at either edge of the band.
        const double edge = std::min(bin - band_lo + 1, band_hi - bin + 1) / 4.0;
        value += static_cast<float>(std::min(1.0, edge) * band_drift[step]);
      }
      canvas.level(step, bin) = value;
    }
  }

  // Constant tones over most of the image: part of the background, which
  // the median removal is there to take away.
  if (rng.Chance(0.35)) {
    const int count = static_cast<int>(rng.Int(1, 3));
    for (int i = 0; i < count; ++i) {
      const int bin = static_cast<int>(rng.Int(0, kBins - 1));
      const double amplitude = rng.Range(5, 60);
      int64_t from = 0, to = steps;
      if (rng.Chance(0.3)) {
        const int64_t length = static_cast<int64_t>(std::ceil(rng.Range(0.55, 1.0) * steps));
        from = rng.Int(0, steps - length);
        to = from + length;
      }
      const bool spill = rng.Chance(0.5);
      for (int64_t step = from; step < to; ++step) {
        canvas.level(step, bin) += static_cast<float>(amplitude);
        if (spill && bin > 0) canvas.level(step, bin - 1) += static_cast<float>(0.3 * amplitude);
        if (spill && bin < kBins - 1) canvas.level(step, bin + 1) += static_cast<float>(0.3 * amplitude);
      }
    }
  }
}

std::vector<Event> DrawContent(Rng& rng, Category category, double min_db, double max_db,
                               Canvas& canvas, bool confusable, const World& world) {
  std::vector<Event> events;
  Recorder recorder{&events};
  auto db = [&] { return rng.Range(min_db, max_db); };
  switch (category) {
    case Category::kLT:
      drawPass(rng, Voice::kLT, db(), canvas, recorder, world);
      if (rng.Chance(0.15)) drawPass(rng, Voice::kLT, db(), canvas, recorder, world);
      break;
    case Category::kST:
      drawPass(rng, Voice::kST, db(), canvas, recorder, world);
      if (rng.Chance(0.15)) drawPass(rng, Voice::kST, db(), canvas, recorder, world);
      break;
    case Category::kBoth: {
      const std::vector<double> lt = drawPass(rng, Voice::kLT, db(), canvas, recorder, world);
      // In world 2 half the ST bats call at the LT bat's moments, so that
      // their calls overlap and the louder masks part of the other's band.
      const bool together = world.Wide() && rng.Chance(0.5);
      drawPass(rng, Voice::kST, db(), canvas, recorder, world, together ? &lt : nullptr);
      break;
    }
    case Category::kBat:
      drawPass(rng, otherVoice(rng, world), db(), canvas, recorder, world);
      if (rng.Chance(0.25)) drawPass(rng, otherVoice(rng, world), db(), canvas, recorder, world);
      break;
    case Category::kNonBat: {
      if (confusable) {
        drawConfusable(rng, min_db, max_db, canvas, recorder, world);
        return events;
      }
      const double draw = rng.Uniform();
      const int count = world.Wide() ? (draw < 0.1 ? 0 : draw < 0.55 ? 1 : draw < 0.83 ? 2 : 3)
                                     : (draw < 0.15 ? 0 : draw < 0.65 ? 1 : draw < 0.9 ? 2 : 3);
      drawNoises(rng, count, min_db, max_db, canvas, recorder, world);
      return events;
    }
  }
  // Other bats beside the targets, and noise over any bat image.
  if (category != Category::kBat && rng.Chance(0.12))
    drawPass(rng, otherVoice(rng, world), db(), canvas, recorder, world);
  if (confusable) {
    drawConfusable(rng, min_db, max_db, canvas, recorder, world);
  } else if (rng.Chance(world.Wide() ? 0.45 : 0.35)) {
    drawNoises(rng, static_cast<int>(rng.Int(1, 2)), min_db, max_db, canvas, recorder, world);
  }
  return events;
}

}  // namespace synth
