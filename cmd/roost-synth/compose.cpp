/*
 * Paints a synthetic spectrogram on a Canvas and lists what was painted. DrawBackground sets the
 * level of the cells and the noise spread (sigma) of the bins; DrawContent then adds bat passes
 * and noises for the wanted category. DrawBackground must come first, because amplitudeAt turns a
 * loudness in dB into pixel levels through canvas.sigma. A pass picks one voice with makeVoice,
 * turns it into strokes with makeCall and reports them through Recorder as events. The random
 * choices come from the one Rng handed in, so an added, removed or reordered draw changes what
 * follows it.
 */
#include "cmd/roost-synth/compose.h"

#include <algorithm>
#include <cmath>

#include "cmd/roost-synth/family.h"
#include "cmd/roost-synth/fmath.h"

namespace synth {

namespace {

// A random piecewise-linear curve over the steps: knots every `spacing`
// steps with values of spread `amount`; slow drifts and gusts.
std::vector<float> slowCurve(Rng& rng, int64_t steps, double spacing, double amount) {
  // With no amount the curve is flat and no random number is used up.
  std::vector<float> out(steps, 0.0f);
  if (amount <= 0) return out;
  // The first knot lies up to one spacing before step 0, so that knots do not line up with the
  // image's left edge. With spacing 100 and offset 30 the first knots are at -30 and 70, and step
  // 20 lies halfway between them.
  const double offset = rng.Range(0, spacing);
  double prev_t = -offset, prev_v = rng.Normal() * amount;
  double next_t = prev_t + spacing, next_v = rng.Normal() * amount;
  for (int64_t s = 0; s < steps; ++s) {
    // Moves on until the next knot lies after s. That keeps next_t above prev_t, so the division
    // below never has a zero divisor.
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

// Bins run from high to low pitch in steps of 2 kHz: bin 0 is 126 kHz, bin 33 is 60 kHz and bin 63
// is 0 kHz.
double khzOfBin(int bin) { return (63 - bin) * 2.0; }

// Rounds to the nearest bin and holds pitches beyond either end at the edge bin, so that the
// result can index canvas.sigma.
int binOfKhz(double khz) {
  return std::clamp(static_cast<int>(std::floor(BinOf(khz) + 0.5)), 0, kBins - 1);
}

// Amplitude in pixel levels that shows at `db` above the noise of the bin
// of `khz`.
double amplitudeAt(Canvas& canvas, double khz, double db) {
  // The cap of 230 can make a loud request fainter than db asks for, which is why events record
  // the ratio that the canvas reports and not the db wanted.
  return std::min(230.0, canvas.sigma(binOfKhz(khz)) * DbToRatio(db));
}

// Turns drawn strokes and patches into events. It does not own the vector, which must outlive it;
// DrawContent keeps both side by side.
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
    // A ratio of 0 means that nothing showed on the canvas. The event is still listed, but as not
    // visible and with 0 dB, as there is no ratio to take a logarithm of.
    e.visible = ratio > 0;
    e.snr_db = ratio > 0 ? RatioToDb(ratio) : 0.0;
    events->push_back(e);
  }
  // Takes the band from the end points of the stroke's segments: a call that goes from 60 to 40
  // and on to 39 kHz gives 39 to 60. Times are those of the whole stroke, even where the image's
  // edge cuts it.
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

enum class Voice { kLT, kST, kFmLow, kFmHigh, kCfHigh, kFmSteep, kQcfMid, kFmMid };

// What stays the same for one bat through a pass; makeCall adds the variation from call to call.
// Several fields change meaning with the voice, as noted beside them, so a value is to be read
// together with voice.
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
  // Makes one Range call in either world; only the limits differ.
  return wide ? rng.Range(wide_lo, wide_hi) : rng.Range(lo, hi);
}

// Draws one individual. Fields that a case leaves alone keep their defaults, and ref_khz has to
// follow the pitches it is derived from.
VoiceParams makeVoice(Rng& rng, Voice voice, bool wide) {
  VoiceParams v;
  v.voice = voice;
  switch (voice) {
    case Voice::kLT:
      v.end_khz = pick(rng, wide, 38, 42, 36, 43);
      v.start_khz = pick(rng, wide, 55, 65, 50, 72);
      v.length_ms = pick(rng, wide, 4.5, 9.5, 3.5, 11.5);
      v.sweep_ms = pick(rng, wide, 0.8, 2.2, 0.5, 3.0);
      v.drop_khz = pick(rng, wide, 0, 2, 0, 4);
      v.width = pick(rng, wide, 0.45, 0.8, 0.4, 0.9);
      // The strength is drawn only when the chance comes up; the other bats carry no harmonic.
      v.harmonic = rng.Chance(wide ? 0.25 : 0.15) ? pick(rng, wide, 0.08, 0.2, 0.05, 0.3) : 0;
      v.interval = pick(rng, wide, 50, 150, 40, 200);
      // Loudness is set by the noise at the tail, where the call spends most of its time, and not
      // by the brief sweep above it.
      v.ref_khz = v.end_khz;
      break;
    case Voice::kST:
      v.start_khz = pick(rng, wide, 46, 54, 42, 60);
      v.end_khz = pick(rng, wide, 18, 22, 16, 24);
      v.length_ms = pick(rng, wide, 1.2, 2.8, 0.8, 4.0);
      v.curvature = pick(rng, wide, 1.3, 2.5, 1.1, 3.0);
      v.peak_khz = pick(rng, wide, 25, 29, 23, 31);
      v.peak_width_khz = pick(rng, wide, 5, 9, 4, 11);
      v.peak_floor = pick(rng, wide, 0.25, 0.45, 0.15, 0.6);
      v.width = pick(rng, wide, 0.6, 1.0, 0.5, 1.1);
      v.harmonic = rng.Chance(wide ? 0.45 : 0.35) ? pick(rng, wide, 0.08, 0.25, 0.05, 0.35) : 0;
      v.interval = pick(rng, wide, 30, 80, 25, 110);
      v.ref_khz = v.peak_khz;
      break;
    case Voice::kFmLow:
      v.start_khz = pick(rng, wide, 22, 26, 21, 28);
      v.end_khz = pick(rng, wide, 17, 20, 15, 21);
      v.length_ms = pick(rng, wide, 8, 22, 6, 26);
      v.curvature = pick(rng, wide, 0.8, 1.5, 0.7, 1.8);
      v.width = pick(rng, wide, 0.6, 1.1, 0.5, 1.2);
      v.interval = pick(rng, wide, 150, 450, 120, 500);
      v.ref_khz = (v.start_khz + v.end_khz) / 2;
      break;
    case Voice::kFmHigh:
      v.start_khz = pick(rng, wide, 70, 112, 66, 118);
      v.end_khz = pick(rng, wide, 45, 60, 43, 62);
      v.length_ms = pick(rng, wide, 1, 5, 0.8, 6);
      v.curvature = pick(rng, wide, 1.2, 2.5, 1.1, 3.0);
      v.width = pick(rng, wide, 0.6, 1.0, 0.5, 1.1);
      v.interval = pick(rng, wide, 40, 120, 30, 150);
      v.ref_khz = (v.start_khz + v.end_khz) / 2;
      break;
    case Voice::kCfHigh:
      v.start_khz = pick(rng, wide, 96, 114, 90, 118);
      v.length_ms = pick(rng, wide, 15, 45, 10, 55);
      v.drop_khz = pick(rng, wide, 8, 15, 6, 18);
      v.width = pick(rng, wide, 0.4, 0.6, 0.35, 0.7);
      v.interval = pick(rng, wide, 60, 150, 50, 180);
      v.ref_khz = v.start_khz;
      break;
    // Other bats whose calls cross the LT and ST bands (world 2 only).
    case Voice::kFmSteep:  // a broadband sweep from high above both bands
      // Drawn with rng.Range directly, without a narrow range for world 1: otherVoice gives this
      // voice and the two below it a weight of 0 there.
      v.start_khz = rng.Range(85, 120);
      v.end_khz = rng.Range(26, 36);
      v.length_ms = rng.Range(1, 4);
      v.curvature = rng.Range(1.5, 3);
      v.width = rng.Range(0.6, 1.0);
      v.interval = rng.Range(40, 120);
      v.ref_khz = (v.start_khz + v.end_khz) / 2;
      break;
    case Voice::kQcfMid:  // a short sweep into a tone above the LT tail
      v.start_khz = rng.Range(48, 57);
      v.length_ms = rng.Range(5, 14);
      v.sweep_ms = rng.Range(0.8, 2.5);
      v.drop_khz = rng.Range(1, 3);
      // Here end_khz lies above start_khz, the other way round from the sweeping voices: a tone at
      // 50 kHz with 10 added is reached by a sweep from 60 down to 50.
      v.end_khz = v.start_khz + rng.Range(6, 14);  // where the sweep begins
      v.width = rng.Range(0.45, 0.8);
      v.interval = rng.Range(50, 150);
      v.ref_khz = v.start_khz;
      break;
    case Voice::kFmMid:  // a sweep through the LT band with no tail
      v.start_khz = rng.Range(60, 78);
      v.end_khz = rng.Range(28, 34);
      v.length_ms = rng.Range(2, 7);
      v.curvature = rng.Range(1.2, 2.0);
      v.width = rng.Range(0.5, 0.9);
      v.interval = rng.Range(50, 150);
      v.ref_khz = (v.start_khz + v.end_khz) / 2;
      break;
  }
  const bool target = voice == Voice::kLT || voice == Voice::kST;
  // LT and ST had their chance of a harmonic in their own cases. In world 1 the test stops at wide
  // and uses up no random number.
  if (wide && !target && rng.Chance(0.2)) v.harmonic = rng.Range(0.05, 0.3);
  // An echo_level left at 0 is what tells drawPass to draw no echo.
  if (wide && rng.Chance(0.3)) {
    v.echo_ms = rng.Range(1.5, 6);
    v.echo_level = rng.Range(0.15, 0.45);
  }
  return v;
}

// Builds one call of voice v. A segment is given as length in ms, first and last pitch, shape of
// the sweep, and level at its start and at its end.
Stroke makeCall(Rng& rng, const VoiceParams& v, double start, double amplitude, bool wide) {
  Stroke st;
  st.start = start;
  st.amplitude = amplitude;
  st.width = v.width;
  st.harmonic = v.harmonic;
  // Dense enough for steep sweeps: a fall of 20 kHz within 1 ms moves about 0.8 kHz from sample to
  // sample, less than the 2 kHz of a bin.
  st.samples_per_ms = 24;
  switch (v.voice) {
    case Voice::kLT: {
      // The clamp holds single calls within bounds after the variation: in world 1 a typical 9.5
      // ms times 1.15 would be 10.9 ms and becomes 10.
      const double length = wide ? std::clamp(v.length_ms * rng.Range(0.8, 1.2), 3.0, 12.0)
                                 : std::clamp(v.length_ms * rng.Range(0.85, 1.15), 4.0, 10.0);
      const double tail = v.end_khz + rng.Normal() * 0.25;
      // The sweep gets at most 40 % of the call, so a tail is left over: a 4 ms call has a sweep
      // of 1.6 ms at most.
      const double sweep = std::min(v.sweep_ms * rng.Range(0.85, 1.15), 0.4 * length);
      st.count = 2;
      st.segments[0] = {sweep, v.start_khz + rng.Normal(), tail, 2.0, 0.5, 0.9};
      // Starts at the pitch where the sweep ended, so the call has no jump, and takes what is left
      // of its length.
      st.segments[1] = {length - sweep, tail, tail - v.drop_khz, 1.0, 1.0, 0.8};
      st.attack = 0.3;
      st.release = rng.Range(0.5, 1.5);
      break;
    }
    case Voice::kST: {
      const double length = wide ? std::clamp(v.length_ms * rng.Range(0.8, 1.2), 0.7, 4.5)
                                 : std::clamp(v.length_ms * rng.Range(0.85, 1.15), 1.0, 3.0);
      st.segments[0] = {length, v.start_khz + rng.Normal(), v.end_khz + rng.Normal() * 0.5,
                        v.curvature, 1.0, 1.0};
      // These three make the call loudest near peak_khz and fainter towards both ends of the
      // sweep, though not below the share peak_floor.
      st.peak_khz = v.peak_khz;
      st.peak_width = v.peak_width_khz;
      st.peak_floor = v.peak_floor;
      st.attack = 0.15;
      st.release = 0.3;
      break;
    }
    case Voice::kFmLow: {
      const double length = v.length_ms * rng.Range(0.85, 1.15);
      st.segments[0] = {length, v.start_khz + rng.Normal() * 0.5, v.end_khz + rng.Normal() * 0.3,
                        v.curvature, 0.8, 1.0};
      st.attack = 1.0;
      st.release = 2.0;
      break;
    }
    case Voice::kFmHigh:
    case Voice::kFmSteep:
    case Voice::kFmMid: {
      const double length = v.length_ms * rng.Range(0.85, 1.15);
      st.segments[0] = {length, v.start_khz + rng.Normal() * 1.5, v.end_khz + rng.Normal() * 0.7,
                        v.curvature, 1.0, 1.0};
      // Loudest in the middle of the typical sweep, which is also where ref_khz measures the
      // loudness of these voices.
      st.peak_khz = (v.start_khz + v.end_khz) / 2;
      st.peak_width = v.voice == Voice::kFmHigh ? 15 : 20;
      st.peak_floor = 0.4;
      st.attack = 0.2;
      st.release = 0.4;
      break;
    }
    case Voice::kCfHigh: {
      const double length = v.length_ms * rng.Range(0.9, 1.1);
      const double cf = v.start_khz + rng.Normal() * 0.2;
      st.count = 3;
      st.segments[0] = {0.8, cf - 4, cf, 1.0, 0.6, 1.0};
      // The fixed parts take 0.8 and 1.5 ms, together 2.3, so the three add up to length. The
      // shortest call, 10 ms times 0.9 in world 2, still leaves 6.7 ms for the tone.
      st.segments[1] = {length - 2.3, cf, cf, 1.0, 1.0, 1.0};
      st.segments[2] = {1.5, cf, cf - v.drop_khz, 1.0, 0.9, 0.5};
      st.attack = 0.5;
      st.release = 0.5;
      break;
    }
    case Voice::kQcfMid: {
      const double length = v.length_ms * rng.Range(0.85, 1.15);
      const double tone = v.start_khz + rng.Normal() * 0.3;
      // The same limit as for LT: the tone keeps at least 60 % of the call.
      const double sweep = std::min(v.sweep_ms, 0.4 * length);
      st.count = 2;
      st.segments[0] = {sweep, v.end_khz + rng.Normal(), tone, 2.0, 0.6, 1.0};
      st.segments[1] = {length - sweep, tone, tone - v.drop_khz, 1.0, 1.0, 0.7};
      st.attack = 0.3;
      st.release = 0.8;
      break;
    }
  }
  return st;
}

// LT and ST are the targets; any other voice counts as another bat, including one added later.
Source sourceOf(Voice v) {
  if (v == Voice::kLT) return Source::kLT;
  if (v == Voice::kST) return Source::kST;
  return Source::kOtherBat;
}

// Has no default, so that a compiler which checks switches over enums can point out a voice
// without a name. The names end up as the kind of the events.
std::string_view kindOf(Voice v) {
  switch (v) {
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
std::vector<double> drawPass(Rng& rng, Voice voice, double db, Canvas& canvas, Recorder& rec,
                             const World& world, const std::vector<double>* with = nullptr) {
  // Drawn once for the pass, so its calls share pitch, length and rhythm as those of a single
  // animal.
  const VoiceParams v = makeVoice(rng, voice, world.Wide());
  const double steps = static_cast<double>(canvas.steps());
  const double length = v.length_ms;
  // Starting one call length before the image lets the left edge cut through a call that is
  // already under way.
  double begin = -length, end = steps;
  std::vector<double> times;
  if (with != nullptr) {
    // Each call of the other pass is answered with a chance of 80 %, from 3 ms before it to 8 ms
    // after. If none is, times stays empty and the window of the whole image is kept.
    for (double t : *with)
      if (rng.Chance(0.8)) times.push_back(t + rng.Range(-3, 8));
    if (!times.empty()) {
      begin = times.front();
      end = times.back() + length;
    }
  } else {
    // With 1000 steps and a span of 400, begin is at most 800, so that half of the span still fits
    // before the right edge.
    if (rng.Chance(0.4)) {  // the pass starts or ends within the image
      const double span = rng.Range(0.2, 1.0) * steps;
      begin = rng.Range(-length, steps - std::min(span, steps) * 0.5);
      end = begin + span;
    }
    // The first call comes within one interval of the beginning, and the intervals after it vary
    // by 15 % either way.
    for (double t = begin + rng.Range(0, v.interval); t < end;
         t += v.interval * rng.Range(0.85, 1.15)) {
      // The step to the next call still happens after continue, so a lost call leaves a gap of a
      // double interval and the rhythm goes on.
      if (rng.Chance(0.05)) continue;  // a call lost in the recording
      times.push_back(t);
    }
  }
  // A call counts as seen when its middle lies past the left edge and it starts at least half a
  // step before the right one. The typical length stands in for that of the single call.
  const bool seen = std::any_of(times.begin(), times.end(), [&](double t) {
    return t + 0.5 * length > 0 && t < steps - 0.5;
  });
  // Puts in one call that fits whole where the image is long enough: with 500 steps and 8 ms it
  // starts between 0 and 492. The 0.5 keeps the range valid for an image shorter than the call.
  if (!seen) times.push_back(rng.Range(0, std::max(steps - length, 0.5)));

  // Loudness over the pass: a peak somewhere, falling away on both sides,
  // with per-call variation; the loudest call sits at `db`.
  const double peak_t = rng.Range(begin, end);
  // At least 1 ms before scaling, so that a pass of a single moment does not lead to a division by
  // zero below.
  const double half = std::max(end - begin, 1.0) * rng.Range(0.4, 1.0);
  const double fall = rng.Range(0, 12);
  std::vector<double> dbs(times.size());
  double loudest = -1e9;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double x = (times[i] - peak_t) / half;
    // A call at distance half from the peak is fall dB fainter, one at half that distance only a
    // quarter of it; a variation of about 1.5 dB comes on top.
    dbs[i] = -fall * x * x + rng.Normal() * 1.5;
    // Calls wholly outside the image must not set the reference, or the loudest one that can be
    // seen would fall short of db.
    const bool inside = times[i] + length > 0 && times[i] < steps;
    if (inside) loudest = std::max(loudest, dbs[i]);
  }
  // No call touched the image; 0 keeps the start value of -1e9 from being taken off as a loudness.
  if (loudest < -1e8) loudest = 0;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Shifts the pass so that its loudest call within the image gets db: with db 20 and calls at
    // -3 and -8, they come out at 20 and 15 dB.
    const double amp = amplitudeAt(canvas, v.ref_khz, db + dbs[i] - loudest);
    const Stroke st = makeCall(rng, v, times[i], amp, world.Wide());
    double ratio = canvas.Draw(st);
    // The echo gets no event of its own. The call's event keeps its own times and band and takes
    // the stronger of the two ratios.
    if (v.echo_level > 0) {
      Stroke echo = st;
      echo.start += v.echo_ms;
      echo.amplitude *= v.echo_level;
      ratio = std::max(ratio, canvas.Draw(echo));
    }
    rec.add(sourceOf(voice), kindOf(voice), st, ratio);
  }
  // Includes calls outside the image. DrawContent passes them on as `with` when a second bat is to
  // call at the same moments.
  return times;
}

// Another bat: in world 1 fm-low 35 %, fm-high 40 %, cf-high 25 %.
Voice otherVoice(Rng& rng, const World& world) {
  // The four arrays go by the same index, so a new voice needs its entry at the same place in each
  // of them.
  constexpr Voice kVoices[6] = {Voice::kFmLow,   Voice::kFmHigh, Voice::kCfHigh,
                                Voice::kFmSteep, Voice::kQcfMid, Voice::kFmMid};
  constexpr Family kOf[6] = {Family::kFmLow,   Family::kFmHigh, Family::kCfHigh,
                             Family::kFmSteep, Family::kQcfMid, Family::kFmMid};
  constexpr double kWorld1[6] = {0.35, 0.40, 0.25, 0, 0, 0};
  constexpr double kWorld2[6] = {0.2, 0.2, 0.15, 0.15, 0.15, 0.15};
  double weights[6], total = 0;
  for (int i = 0; i < 6; ++i) {
    // A family that is not allowed weighs 0, and the others share the draw in proportion. In world
    // 1 without fm-low the total is 0.65; an r of 0.5 passes fm-high (0.40), leaves 0.1 and picks
    // cf-high.
    weights[i] = world.allowed.Has(kOf[i]) ? (world.Wide() ? kWorld2[i] : kWorld1[i]) : 0;
    total += weights[i];
  }
  double r = rng.Uniform() * total;
  int last = 0;
  for (int i = 0; i < 6; ++i) {
    if (weights[i] <= 0) continue;
    // Remembers the last family with a weight, for the case where rounding leaves r just above the
    // final weight.
    last = i;
    if (r < weights[i]) return kVoices[i];
    r -= weights[i];
  }
  return kVoices[last];
}

// --- Noises that are not bats.

double insectBand(Rng& rng) { return rng.Chance(0.5) ? rng.Range(10, 20) : rng.Range(60, 90); }

// Start and length of something long: the whole image or a long stretch.
void longSpan(Rng& rng, double steps, double shortest, double* start, double* length) {
  // Either it runs past both edges, or it is a stretch with at least 30 % of its length inside:
  // with 1000 steps and a length of 500 it starts between -150 and 850.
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
  // Both distances must be small: specks at the same moment may stand far apart in pitch, and the
  // other way round. A speck on steps 10 and 11 blocks a start at step 14 but not at 15.
  for (const Speck& o : specks) {
    const bool near_in_time = sp.step < o.step + o.steps + 3 && o.step < sp.step + sp.steps + 3;
    const bool near_in_bins = sp.bin < o.bin + o.bins + 6 && o.bin < sp.bin + sp.bins + 6;
    if (near_in_time && near_in_bins) return true;
  }
  return false;
}

// World 1's rain: few specks, each apart from the others.
double sparseRain(Rng& rng, double db, Canvas& canvas) {
  const double steps = static_cast<double>(canvas.steps());
  const double rate = rng.Range(0.05, 0.35);
  // 200 steps at a rate of 0.1 make 20 tries, and there is at least one however short the image
  // is.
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
    // A crowded speck is dropped and not tried elsewhere, so fewer than count may be drawn. The
    // first one always stays, as there is nothing yet to crowd it.
    if (crowded(specks, sp)) continue;
    specks.push_back(sp);
    peak = std::max(peak, canvas.Block(sp.step, sp.steps, sp.bin, sp.bins, level));
  }
  return peak;
}

// Rain as it falls on a detector: drops land anywhere, touch, come in
// bursts and splash into clusters, from a few specks up to a tenth of the
// image covered.
double fallingRain(Rng& rng, double db, Canvas& canvas) {
  const int64_t steps = canvas.steps();
  // The exponent is drawn evenly, so light rain is as likely as heavy rain by ratio: half of the
  // images have less than about 1.4 % covered.
  const double cover = 0.002 * Exp(rng.Range(0, 3.9120230054281464));  // 0.2 % to 10 %
  const double amp = amplitudeAt(canvas, 60, db);
  // The rate over time: steady, or bursts over a quieter patter.
  std::vector<float> rate(steps, 1.0f);
  // Within a burst a step is ten times as likely to be hit as one outside, 3.0 against 0.3. Bursts
  // that overlap set the same value and do not add up.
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
  for (float r : rate) total_rate += r;
  const double clustered = rng.Range(0, 0.6);
  // Divides the cells to be covered by a rough size per drop, larger where many drops splash: 600
  // cells take 200 drops, or 100 when clustered is above 0.3.
  const int64_t drops = std::max<int64_t>(
      1, std::llround(cover * static_cast<double>(steps) * kBins / (clustered > 0.3 ? 6.0 : 3.0)));
  double peak = 0;
  for (int64_t i = 0; i < drops; ++i) {
    // Where the drop lands in time, by the rate.
    double r = rng.Uniform() * total_rate;
    // Walks along the rates until r is used up: with rates 0.3, 3 and 0.3 an r of 1.0 passes step
    // 0, leaves 0.7 and lands on step 1. The bound steps - 1 catches a rest left by rounding.
    int64_t step = 0;
    while (step < steps - 1 && r >= rate[step]) r -= rate[step++];
    const int bin = static_cast<int>(rng.Int(0, kBins - 1));
    const double level = amp * rng.Range(0.2, 1.0);
    peak = std::max(peak, canvas.Block(step, rng.Int(1, 3), bin, static_cast<int>(rng.Int(1, 4)), level));
    if (rng.Chance(clustered)) {  // a splash: specks next to the drop
      const int splash = static_cast<int>(rng.Int(1, 5));
      for (int k = 0; k < splash; ++k) {
        // These offsets can lead up to 2 steps and 3 bins beyond the canvas, so Block has to cope
        // with positions outside it.
        const int64_t at = step + rng.Int(-2, 2);
        const int near = bin + static_cast<int>(rng.Int(-3, 3));
        peak = std::max(peak, canvas.Block(at, rng.Int(1, 2), near, static_cast<int>(rng.Int(1, 3)),
                                           level * rng.Range(0.4, 1.0)));
      }
    }
  }
  return peak;
}

// Draws one noise of the given family and records it. Clicks get an event each; the other families
// get a single event, with the strongest ratio where they are made of many parts.
void drawNoise(Rng& rng, Family noise, double db, Canvas& canvas, Recorder& rec, const World& world) {
  const double steps = static_cast<double>(canvas.steps());
  switch (noise) {
    case Family::kInsectTone: {
      const double khz = insectBand(rng);
      Stroke st;
      longSpan(rng, steps, 150, &st.start, &st.segments[0].ms);
      // Kept aside because longSpan wrote the whole length into segment 0, which the loop below
      // overwrites with a third of it.
      const double total = st.segments[0].ms;
      st.count = 3;
      double f = khz;
      for (int i = 0; i < 3; ++i) {
        // Each third ends near the insect's own pitch and not near the last end point, so the tone
        // wavers without wandering off.
        const double next = khz + rng.Normal() * 0.4;
        st.segments[i] = {total / 3, f, next, 1.0, rng.Range(0.7, 1.0), rng.Range(0.7, 1.0)};
        f = next;
      }
      // Joins the levels where two thirds meet; their separately drawn values would make the tone
      // jump there.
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
    case Family::kInsectTrill: {
      const double khz = insectBand(rng);
      double start = 0, length = 0;
      longSpan(rng, steps, 100, &start, &length);
      const double pulse = rng.Range(2, 12), gap = rng.Range(2, 15);
      const double amp = amplitudeAt(canvas, khz, db);
      const double width = rng.Range(0.4, 0.8);
      double peak = 0;
      for (double t = start; t < start + length && t < steps; t += pulse + gap) {
        // A pulse that is over before the image starts is skipped, but t still moves on, so the
        // rhythm is the same at the edge.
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
    case Family::kClick: {
      const int count = static_cast<int>(rng.Int(1, 8));
      for (int i = 0; i < count; ++i) {
        const int64_t step = rng.Int(0, canvas.steps() - 1);
        const double low = rng.Range(2, 15), high = rng.Range(80, 126);
        const double amp = amplitudeAt(canvas, 40, db - rng.Range(0, 6));
        const double tilt = rng.Range(0, 0.7);
        double ratio = canvas.Click(step, low, high, amp, tilt);
        // Some clicks spill into the next step at half strength. The event still spans one step,
        // and after a click on the last step the spill lies beyond the image.
        if (rng.Chance(0.3)) ratio = std::max(ratio, canvas.Click(step + 1, low, high, amp * 0.5, tilt));
        rec.add(Source::kNoise, "click", step, step + 1, low, high, ratio);
      }
      break;
    }
    case Family::kRain: {
      const double peak = world.Wide() ? fallingRain(rng, db, canvas) : sparseRain(rng, db, canvas);
      rec.add(Source::kNoise, "rain", 0, steps, 2, 126, peak);
      break;
    }
    case Family::kLowNoise: {
      double start = 0, length = 0;
      longSpan(rng, steps, 60, &start, &length);
      const double amp = amplitudeAt(canvas, 6, db);
      // Values around 0 with a spread of 0.5. Added to 0.6 and clamped below, they make the noise
      // swell and sink without ever vanishing.
      const std::vector<float> gust = slowCurve(rng, canvas.steps(), rng.Range(5, 40), 0.5);
      const double top = rng.Range(10, 14);
      double peak = 0;
      for (int64_t s = 0; s < canvas.steps(); ++s) {
        if (s < start || s >= start + length) continue;
        const double g = std::clamp(0.6 + gust[s], 0.05, 1.0);
        // Runs from the bin of the upper limit to the last one, which is downwards in pitch.
        for (int bin = binOfKhz(top); bin < kBins; ++bin) {
          // 0 at the top and 1 from 6 kHz down: with top 12, a bin at 9 kHz gets half. The divisor
          // is at least 4, because top starts at 10.
          const double fade = std::clamp((top - khzOfBin(bin)) / (top - 6), 0.0, 1.0);
          peak = std::max(peak, canvas.Block(s, 1, bin, 1, amp * g * fade * rng.Range(0.7, 1.0)));
        }
      }
      rec.add(Source::kNoise, "low-noise", start, start + length, 2, top, peak);
      break;
    }
    case Family::kElectricalTone: {
      const double khz = rng.Range(4, 124);
      Stroke st;
      // Stays below about 45 % of the image unless it is short, unlike the constant tones of
      // DrawBackground, which last for at least 55 % and count as background.
      const double shortest = std::max(25.0, 0.1 * steps);
      st.segments[0].ms = rng.Range(shortest, std::max(shortest, 0.45 * steps) + 1);
      st.segments[0].from = st.segments[0].to = khz;
      st.start = rng.Range(-0.2 * st.segments[0].ms, steps - 0.5 * st.segments[0].ms);
      st.amplitude = amplitudeAt(canvas, khz, db);
      st.width = 0.35;
      // Only tones below 62 kHz get a harmonic: twice that is 124 kHz, still under the 126 of the
      // top bin.
      st.harmonic = khz < 62 && rng.Chance(0.4) ? rng.Range(0.2, 0.6) : 0;
      st.attack = st.release = 0;
      st.samples_per_ms = 1;
      rec.add(Source::kNoise, "electrical-tone", st, canvas.Draw(st));
      break;
    }
    case Family::kRustle: {  // leaves and grass: patchy broadband bursts
      const int bursts = static_cast<int>(rng.Int(1, 6));
      const double amp = amplitudeAt(canvas, 30, db);
      double peak = 0;
      for (int i = 0; i < bursts; ++i) {
        const int64_t length = rng.Int(5, 80);
        // Up to half of a burst may lie before the image, so the loop below can start at a
        // negative step.
        const int64_t from = rng.Int(-length / 2, canvas.steps() - 1);
        const double low = rng.Range(8, 40), high = low + rng.Range(10, 60);
        const double fill = rng.Range(0.3, 0.8);
        for (int64_t s = from; s < from + length; ++s) {
          // Goes from high to low because bin numbers rise as pitch falls.
          for (int bin = binOfKhz(high); bin <= binOfKhz(low); ++bin) {
            if (!rng.Chance(fill)) continue;
            const double u = rng.Uniform();
            // Squaring makes faint cells the common ones: half of them get less than a quarter of
            // amp, which gives the patchy look.
            peak = std::max(peak, canvas.Block(s, 1, bin, 1, amp * u * u));
          }
        }
      }
      rec.add(Source::kNoise, "rustle", 0, steps, 8, 100, peak);
      break;
    }
    case Family::kSweepTone: {  // a tone that glides slowly across the bands
      Stroke st;
      const double from = rng.Range(10, 120);
      const double to = std::clamp(from + (rng.Chance(0.5) ? 1 : -1) * rng.Range(10, 60), 6.0, 124.0);
      // min and max keep the limits in order for images shorter than 80 steps: 50 steps give 50 to
      // 81 ms, 500 steps give 80 to 501.
      st.segments[0].ms = rng.Range(std::min(80.0, steps), std::max(80.0, steps) + 1);
      st.segments[0].from = from;
      st.segments[0].to = to;
      st.start = rng.Range(-0.3 * st.segments[0].ms, std::max(1.0, steps - 0.5 * st.segments[0].ms));
      st.amplitude = amplitudeAt(canvas, (from + to) / 2, db);
      st.width = rng.Range(0.35, 0.7);
      st.harmonic = to < 60 && from < 60 && rng.Chance(0.3) ? rng.Range(0.2, 0.5) : 0;
      st.attack = st.release = 3;
      st.samples_per_ms = 2;
      rec.add(Source::kNoise, "sweep-tone", st, canvas.Draw(st));
      break;
    }
    case Family::kCrackle: {  // bursts of clicks over part of the band
      const int bursts = static_cast<int>(rng.Int(1, 4));
      const double amp = amplitudeAt(canvas, 40, db);
      double peak = 0;
      for (int i = 0; i < bursts; ++i) {
        const int64_t at = rng.Int(0, canvas.steps() - 1);
        const int64_t spread = rng.Int(5, 40);
        const int clicks = static_cast<int>(rng.Int(3, 25));
        for (int k = 0; k < clicks; ++k) {
          // high can reach 140 kHz here and is cut to 126, the pitch of the top bin, when the
          // click is drawn.
          const double low = rng.Range(2, 80), high = low + rng.Range(10, 60);
          peak = std::max(peak, canvas.Click(at + rng.Int(0, spread), low, std::min(high, 126.0),
                                             amp * rng.Range(0.3, 1.0), rng.Range(0, 0.7)));
        }
      }
      rec.add(Source::kNoise, "crackle", 0, steps, 2, 126, peak);
      break;
    }
    case Family::kPulsedTone: {  // a device's pulsed tone: steady pitch, steady rhythm
      const double khz = rng.Range(15, 120);
      const double pulse = rng.Range(2, 30), period = pulse + rng.Range(5, 200);
      double start = 0, length = 0;
      longSpan(rng, steps, 100, &start, &length);
      const double amp = amplitudeAt(canvas, khz, db);
      const double width = rng.Range(0.3, 0.5);
      double peak = 0;
      // The rhythm varies by 1 % at most and the pitch not at all, which sets a device apart from
      // the insect trill above.
      for (double t = start; t < start + length && t < steps; t += period * rng.Range(0.99, 1.01)) {
        if (t + pulse < 0) continue;
        Stroke st;
        st.start = t;
        st.segments[0] = {pulse, khz, khz, 1.0, 1.0, 1.0};
        st.amplitude = amp * rng.Range(0.9, 1.0);
        st.width = width;
        st.attack = st.release = 0.2;
        st.samples_per_ms = 2;
        peak = std::max(peak, canvas.Draw(st));
      }
      rec.add(Source::kNoise, "pulsed-tone", start, start + length, khz - 1, khz + 1, peak);
      break;
    }
    // The bat families are drawn by drawPass and leave nothing here.
    default:
      break;
  }
}


// The noise families that may be drawn, in Family order.
std::vector<Family> noiseFamilies(const World& world) {
  std::vector<Family> out;
  // Relies on the order of Family: noises from 0 on, world 1's up to kElectricalTone and then
  // those of world 2 up to kPulsedTone. A new noise has to go inside that range and needs a case
  // in drawNoise.
  const int last = static_cast<int>(world.Wide() ? Family::kPulsedTone : Family::kElectricalTone);
  for (int i = 0; i <= last; ++i)
    if (world.allowed.Has(static_cast<Family>(i))) out.push_back(static_cast<Family>(i));
  return out;
}

// `count` different noises, each at its own level (fewer when fewer may be
// drawn).
void drawNoises(Rng& rng, int count, double min_db, double max_db, Canvas& canvas, Recorder& rec,
                const World& world) {
  const std::vector<Family> families = noiseFamilies(world);
  const int n = static_cast<int>(families.size());
  std::vector<bool> used(families.size(), false);
  // Never asks for more than there are families, so an unused one is left each time and the search
  // below ends. With no family allowed nothing is drawn.
  for (int i = 0; i < std::min(count, n); ++i) {
    int k = static_cast<int>(rng.Int(0, n - 1));
    while (used[k]) k = (k + 1) % n;
    // A taken family passes its turn to the next free one, going round at the end: with three
    // families and number 1 used, drawing 1 again gives 2.
    used[k] = true;
    drawNoise(rng, families[k], rng.Range(min_db, max_db), canvas, rec, world);
  }
}

// Rain specks, most often with a steady tone (insect tone, trill or
// electrical tone; in world 2 also a pulsed or gliding tone) or clicks over
// them: the noise most easily taken for calls.
void drawConfusable(Rng& rng, double min_db, double max_db, Canvas& canvas, Recorder& rec,
                    const World& world) {
  constexpr Family kOthers[6] = {Family::kInsectTone, Family::kInsectTrill, Family::kElectricalTone,
                                 Family::kClick,      Family::kPulsedTone,  Family::kSweepTone};
  std::vector<Family> others;
  // The first four belong to both worlds and the last two to world 2 alone, so the order in
  // kOthers matters.
  for (int i = 0; i < (world.Wide() ? 6 : 4); ++i)
    if (world.allowed.Has(kOthers[i])) others.push_back(kOthers[i]);
  if (rng.Chance(0.7) && !others.empty()) {
    const Family other = others[rng.Int(0, static_cast<int64_t>(others.size()) - 1)];
    drawNoise(rng, other, rng.Range(min_db, max_db), canvas, rec, world);
  }
  // Not left to chance: wherever rain is allowed, a confusable image has it, with or without the
  // other noise.
  if (world.allowed.Has(Family::kRain))
    drawNoise(rng, Family::kRain, rng.Range(min_db, max_db), canvas, rec, world);
}

}  // namespace

// Sets the level of every cell and the sigma of every bin. Nothing drawn here is reported as an
// event, not even the constant tones.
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
    // 1 at 0 kHz, falling to 0 at the knee and staying there. It is squared below: with a knee of
    // 20 kHz, a bin at 10 kHz gets a quarter of low_rise.
    const double low = std::max(0.0, 1.0 - khz / low_knee);
    double l = base + low_rise * low * low + tilt * khz / 126 + rng.Range(-2, 2);
    for (int i = 0; i < nbumps; ++i) {
      const double x = (b - bumps[i].bin) / bumps[i].width;
      l += bumps[i].height * Exp(-0.5 * x * x);
    }
    level[b] = static_cast<float>(l);
    // Never below 0.8, since amplitudeAt multiplies by it and a sigma near 0 would make calls
    // vanish. Low bins are noisier, by half again at 0 kHz when low_rise is at its most.
    canvas.sigma(b) = static_cast<float>(
        std::max(0.8, spread * rng.Range(0.75, 1.3) * (1.0 + 0.5 * low * low_rise / 35)));
  }

  const std::vector<float> drift = slowCurve(rng, steps, rng.Range(40, 300), rng.Chance(0.6) ? rng.Range(0, 8) : 0);
  std::vector<float> band_drift;
  // An empty band, so the loop below never reads band_drift unless the chance comes up and fills
  // it.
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
        // The outermost bin gets a quarter of the drift and the fourth one all of it. A narrow
        // band of 4 bins gets no further than half.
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
        // At least 55 % of the steps, so that the tone fills more than half of its bin's row and
        // the row's median lies on it. Rounding up cannot pass steps, so from has a valid range.
        const int64_t length = static_cast<int64_t>(std::ceil(rng.Range(0.55, 1.0) * steps));
        from = rng.Int(0, steps - length);
        to = from + length;
      }
      const bool spill = rng.Chance(0.5);
      for (int64_t s = from; s < to; ++s) {
        canvas.level(s, bin) += static_cast<float>(amp);
        // The neighbours get 30 % of the tone, and the checks keep the first and last bin from
        // reaching outside the canvas.
        if (spill && bin > 0) canvas.level(s, bin - 1) += static_cast<float>(0.3 * amp);
        if (spill && bin < kBins - 1) canvas.level(s, bin + 1) += static_cast<float>(0.3 * amp);
      }
    }
  }
}

// Adds to the canvas what the category calls for and returns the events in the order drawn,
// including those that are not visible. Expects DrawBackground to have set the sigmas. Confusable
// replaces the usual choice of noises by rain with a tone or clicks.
std::vector<Event> DrawContent(Rng& rng, Category category, double min_db, double max_db,
                               Canvas& canvas, bool confusable, const World& world) {
  std::vector<Event> events;
  Recorder rec{&events};
  // Drawn anew at each use, so two bats in one image differ in loudness.
  auto db = [&] { return rng.Range(min_db, max_db); };
  switch (category) {
    case Category::kLT:
      drawPass(rng, Voice::kLT, db(), canvas, rec, world);
      // A second bat of the same kind has its own voice, so its pitch and rhythm differ from the
      // first.
      if (rng.Chance(0.15)) drawPass(rng, Voice::kLT, db(), canvas, rec, world);
      break;
    case Category::kST:
      drawPass(rng, Voice::kST, db(), canvas, rec, world);
      if (rng.Chance(0.15)) drawPass(rng, Voice::kST, db(), canvas, rec, world);
      break;
    case Category::kBoth: {
      const std::vector<double> lt = drawPass(rng, Voice::kLT, db(), canvas, rec, world);
      // In world 2 half the ST bats call at the LT bat's moments, so that
      // their calls overlap and the louder masks part of the other's band.
      const bool together = world.Wide() && rng.Chance(0.5);
      // Without the LT times the ST bat keeps a rhythm of its own. Some of its answers may be left
      // out, but drawPass still sees to one call within the image.
      drawPass(rng, Voice::kST, db(), canvas, rec, world, together ? &lt : nullptr);
      break;
    }
    case Category::kBat:
      drawPass(rng, otherVoice(rng, world), db(), canvas, rec, world);
      if (rng.Chance(0.25)) drawPass(rng, otherVoice(rng, world), db(), canvas, rec, world);
      break;
    case Category::kNonBat: {
      if (confusable) {
        drawConfusable(rng, min_db, max_db, canvas, rec, world);
        // Must return here, as further down: the code after the switch may add another bat, and
        // the image would no longer be without one.
        return events;
      }
      const double r = rng.Uniform();
      // World 2 has 0, 1, 2 or 3 noises in 10, 45, 28 and 17 % of the images; world 1 has them in
      // 15, 50, 25 and 10 %. An image without any shows bare background.
      const int count = world.Wide() ? (r < 0.1 ? 0 : r < 0.55 ? 1 : r < 0.83 ? 2 : 3)
                                     : (r < 0.15 ? 0 : r < 0.65 ? 1 : r < 0.9 ? 2 : 3);
      drawNoises(rng, count, min_db, max_db, canvas, rec, world);
      return events;
    }
  }
  // Other bats beside the targets, and noise over any bat image.
  if (category != Category::kBat && rng.Chance(0.12))
    drawPass(rng, otherVoice(rng, world), db(), canvas, rec, world);
  if (confusable) {
    drawConfusable(rng, min_db, max_db, canvas, rec, world);
  } else if (rng.Chance(world.Wide() ? 0.45 : 0.35)) {
    drawNoises(rng, static_cast<int>(rng.Int(1, 2)), min_db, max_db, canvas, rec, world);
  }
  return events;
}

}  // namespace synth
