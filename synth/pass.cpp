/*
 * Draws one bat's train of calls and picks the voice for a further bat. DrawPass fixes the voice's
 * parameters once, lays out the call times, gives each call a level relative to the loudest one in
 * the image, and then draws and records the calls one by one. The times it returns can be passed
 * as `with` to a second DrawPass. Times are in milliseconds, one per image step.
 */
#include "synth/pass.h"

#include <algorithm>

#include "synth/drawing.h"
#include "synth/fmath.h"
#include "synth/loudness.h"

namespace synth {

std::vector<double> DrawPass(Rng& rng, Voice voice, double db, Canvas& canvas, Recorder& recorder,
                             const World& world, const std::vector<double>* with) {
  const VoiceParams params = MakeVoice(rng, voice, world.Wide());
  const double steps = static_cast<double>(canvas.steps());
  const double length = params.length_ms;
  // Starting at -length lets the left edge cut into a call.
  double begin = -length, end = steps;
  std::vector<double> times;
  if (with != nullptr) {
    // Each call is followed with a chance of 80 %, from 3 ms before to 8 ms after it.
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
      // The time still moves on, so a lost call leaves a double gap and not a shifted rhythm.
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
    // A call half a width from the peak loses a quarter of fall: 2 dB when fall is 8.
    dbs[i] = -fall * x * x + rng.Normal() * 1.5;
    const bool inside = times[i] + length > 0 && times[i] < steps;
    // Only calls touching the image count, so `db` describes what can be seen; a call outside may
    // be louder.
    if (inside) loudest = std::max(loudest, dbs[i]);
  }
  if (loudest < -1e8) loudest = 0;
  const Loudness loudness = world.Loud() ? DrawLoudness(rng) : Loudness();
  for (std::size_t i = 0; i < times.size(); ++i) {
    // With db = 20 and offsets of -2 and -5, the calls get 20 and 17 dB.
    const double call_db = db + dbs[i] - loudest;
    // A loud call is not held below the ceiling.
    const double amplitude = world.Loud() ? canvas.sigma(NearestBin(params.ref_khz)) * DbToRatio(call_db)
                                          : AmplitudeAt(canvas, params.ref_khz, call_db);
    Stroke stroke = MakeCall(rng, params, times[i], amplitude, world.Wide());
    if (world.Loud()) ApplyLoudness(loudness, call_db, stroke);
    double ratio = canvas.Draw(stroke);
    if (params.echo_level > 0) {
      // Copied after ApplyLoudness, so the echo keeps the call's final shape. The record describes
      // the direct call alone.
      Stroke echo = stroke;
      echo.start += params.echo_ms;
      echo.amplitude *= params.echo_level;
      ratio = std::max(ratio, canvas.Draw(echo));
    }
    recorder.Add(SourceOf(voice), KindOf(voice), stroke, ratio);
  }
  return times;
}

Voice OtherVoice(Rng& rng, const World& world) {
  constexpr Voice kVoices[6] = {Voice::kFmLow,   Voice::kFmHigh, Voice::kCfHigh,
                                Voice::kFmSteep, Voice::kQcfMid, Voice::kFmMid};
  constexpr Family kOf[6] = {Family::kFmLow,   Family::kFmHigh, Family::kCfHigh,
                             Family::kFmSteep, Family::kQcfMid, Family::kFmMid};
  constexpr double kWorld1[6] = {0.35, 0.40, 0.25, 0, 0, 0};
  constexpr double kWorld2[6] = {0.2, 0.2, 0.15, 0.15, 0.15, 0.15};
  double weights[6], total = 0;
  for (int i = 0; i < 6; ++i) {
    // Families that are not allowed weigh nothing, and scaling by total shares their part among
    // the rest. Without fm-high in world 1 the total is 0.6; a draw of 0.7 gives 0.42, which
    // passes fm-low's 0.35 and lands on cf-high.
    weights[i] = world.allowed.Has(kOf[i]) ? (world.Wide() ? kWorld2[i] : kWorld1[i]) : 0;
    total += weights[i];
  }
  double left = rng.Uniform() * total;
  // The last voice with weight catches rounding at the end of the walk. If none is allowed, the
  // result is kFmLow.
  int last = 0;
  for (int i = 0; i < 6; ++i) {
    if (weights[i] <= 0) continue;
    last = i;
    if (left < weights[i]) return kVoices[i];
    left -= weights[i];
  }
  return kVoices[last];
}

}  // namespace synth
