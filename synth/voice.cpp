/*
 * Turns a kind of bat into one random individual, and that individual into single calls ready to
 * render. The constant tables hold each kind's parameter ranges; MakeVoice walks one table to fill
 * a VoiceParams, and MakeCall jitters those values into the segments of a Stroke. The two share no
 * state but the caller's Rng, so the order and number of draws decide every later value: moving,
 * adding or skipping one changes all that follows from the same seed.
 */
#include "synth/voice.h"

#include <algorithm>
#include <span>

namespace synth {

namespace {

// One parameter of a voice, drawn uniformly from [lo, hi) in world 1 and
// [wide_lo, wide_hi) in world 2. With a `chance` below 1 the parameter is
// present only that often (else 0); with `above` it is drawn as an offset
// from that parameter. The ranges are drawn in table order, which fixes
// the images.
struct Range {
  // A pointer to member, so that one loop in MakeVoice can fill whichever field a row names. A
  // field without a row keeps its VoiceParams default, as end_khz does for cf-high, where it stays
  // 0.
  double VoiceParams::*field;
  double lo, hi, wide_lo, wide_hi;
  // At the default of 1 MakeVoice does not call Chance at all, so a row that is sure to be present
  // takes no extra draw.
  double chance = 1, wide_chance = 1;
  // The field named here must have its row earlier in the same table, because its value is read
  // while the table is still being walked.
  double VoiceParams::*above = nullptr;
};

// Where a voice's loudness is measured.
enum class Reference { kStart, kEnd, kPeak, kMiddle };

// `reference` must name a frequency the kind's table fills: kPeak suits only a table with a
// peak_khz row, and kEnd one with an end_khz row.
struct Kind {
  Voice voice;
  std::string_view name;
  Reference reference;
  std::span<const Range> ranges;
};

using P = VoiceParams;

constexpr Range kLT[] = {
    {&P::end_khz, 38, 42, 36, 43},         {&P::start_khz, 55, 65, 50, 72},
    {&P::length_ms, 4.5, 9.5, 3.5, 11.5},  {&P::sweep_ms, 0.8, 2.2, 0.5, 3.0},
    {&P::drop_khz, 0, 2, 0, 4},            {&P::width, 0.45, 0.8, 0.4, 0.9},
    {&P::harmonic, 0.08, 0.2, 0.05, 0.3, 0.15, 0.25},
    {&P::interval, 50, 150, 40, 200},
};
constexpr Range kST[] = {
    {&P::start_khz, 46, 54, 42, 60},      {&P::end_khz, 18, 22, 16, 24},
    {&P::length_ms, 1.2, 2.8, 0.8, 4.0},  {&P::curvature, 1.3, 2.5, 1.1, 3.0},
    {&P::peak_khz, 25, 29, 23, 31},       {&P::peak_width_khz, 5, 9, 4, 11},
    {&P::peak_floor, 0.25, 0.45, 0.15, 0.6}, {&P::width, 0.6, 1.0, 0.5, 1.1},
    {&P::harmonic, 0.08, 0.25, 0.05, 0.35, 0.35, 0.45},
    {&P::interval, 30, 80, 25, 110},
};
constexpr Range kFmLow[] = {
    {&P::start_khz, 22, 26, 21, 28},     {&P::end_khz, 17, 20, 15, 21},
    {&P::length_ms, 8, 22, 6, 26},       {&P::curvature, 0.8, 1.5, 0.7, 1.8},
    {&P::width, 0.6, 1.1, 0.5, 1.2},     {&P::interval, 150, 450, 120, 500},
};
constexpr Range kFmHigh[] = {
    {&P::start_khz, 70, 112, 66, 118},   {&P::end_khz, 45, 60, 43, 62},
    {&P::length_ms, 1, 5, 0.8, 6},       {&P::curvature, 1.2, 2.5, 1.1, 3.0},
    {&P::width, 0.6, 1.0, 0.5, 1.1},     {&P::interval, 40, 120, 30, 150},
};
constexpr Range kCfHigh[] = {
    {&P::start_khz, 96, 114, 90, 118},   {&P::length_ms, 15, 45, 10, 55},
    {&P::drop_khz, 8, 15, 6, 18},        {&P::width, 0.4, 0.6, 0.35, 0.7},
    {&P::interval, 60, 150, 50, 180},
};
// Other bats whose calls cross the LT and ST bands, world 2 only: one range.
// A broadband sweep from high above both bands.
constexpr Range kFmSteep[] = {
    {&P::start_khz, 85, 120, 85, 120},   {&P::end_khz, 26, 36, 26, 36},
    {&P::length_ms, 1, 4, 1, 4},         {&P::curvature, 1.5, 3, 1.5, 3},
    {&P::width, 0.6, 1.0, 0.6, 1.0},     {&P::interval, 40, 120, 40, 120},
};
// A short sweep into a tone above the LT tail.
constexpr Range kQcfMid[] = {
    {&P::start_khz, 48, 57, 48, 57},     {&P::length_ms, 5, 14, 5, 14},
    {&P::sweep_ms, 0.8, 2.5, 0.8, 2.5},  {&P::drop_khz, 1, 3, 1, 3},
    {&P::end_khz, 6, 14, 6, 14, 1, 1, &P::start_khz},
    {&P::width, 0.45, 0.8, 0.45, 0.8},   {&P::interval, 50, 150, 50, 150},
};
// A sweep through the LT band with no tail.
constexpr Range kFmMid[] = {
    {&P::start_khz, 60, 78, 60, 78},     {&P::end_khz, 28, 34, 28, 34},
    {&P::length_ms, 2, 7, 2, 7},         {&P::curvature, 1.2, 2.0, 1.2, 2.0},
    {&P::width, 0.5, 0.9, 0.5, 0.9},     {&P::interval, 50, 150, 50, 150},
};

// In Voice order.
constexpr Kind kKinds[] = {
    {Voice::kLT, "lt-call", Reference::kEnd, kLT},
    {Voice::kST, "st-call", Reference::kPeak, kST},
    {Voice::kFmLow, "fm-low", Reference::kMiddle, kFmLow},
    {Voice::kFmHigh, "fm-high", Reference::kMiddle, kFmHigh},
    {Voice::kCfHigh, "cf-high", Reference::kStart, kCfHigh},
    {Voice::kFmSteep, "fm-steep", Reference::kMiddle, kFmSteep},
    {Voice::kQcfMid, "qcf-mid", Reference::kStart, kQcfMid},
    {Voice::kFmMid, "fm-mid", Reference::kMiddle, kFmMid},
};

// Indexes by the enum's value without a check, so kKinds needs one entry per Voice in the order of
// the declaration; an entry out of place would give a voice another kind's ranges and name.
const Kind& kindOf(Voice voice) { return kKinds[static_cast<int>(voice)]; }

double reference(const VoiceParams& params, Reference at) {
  switch (at) {
    case Reference::kStart: return params.start_khz;
    case Reference::kEnd: return params.end_khz;
    case Reference::kPeak: return params.peak_khz;
    case Reference::kMiddle: return (params.start_khz + params.end_khz) / 2;
  }
  // The switch covers each Reference, but an enum can hold other values, and running off the end
  // of a non-void function is undefined.
  return params.start_khz;
}

}  // namespace

VoiceParams MakeVoice(Rng& rng, Voice voice, bool wide) {
  VoiceParams params;
  params.voice = voice;
  const Kind& kind = kindOf(voice);
  for (const Range& range : kind.ranges) {
    const double chance = wide ? range.wide_chance : range.chance;
    // A failed chance writes 0 and skips the range draw, so an absent harmonic takes fewer draws
    // than a present one.
    if (chance < 1 && !rng.Chance(chance)) {
      params.*range.field = 0;
      continue;
    }
    const double value = wide ? rng.Range(range.wide_lo, range.wide_hi) : rng.Range(range.lo, range.hi);
    // With `above` the draw is an offset: a qcf-mid tone of 50 kHz and a draw of 10 put end_khz at
    // 60.
    params.*range.field = range.above != nullptr ? params.*range.above + value : value;
  }
  // Has to follow the loop, since it reads the frequencies just drawn.
  params.ref_khz = reference(params, kind.reference);
  // The LT and ST tables have a harmonic row of their own; the other tables have none, so those
  // voices can get a harmonic only here.
  const bool target = voice == Voice::kLT || voice == Voice::kST;
  if (wide && !target && rng.Chance(0.2)) params.harmonic = rng.Range(0.05, 0.3);
  // `wide` is tested first, here and above, so world 1 takes no draw for these extras and its
  // sequence stays as it was.
  if (wide && rng.Chance(0.3)) {
    params.echo_ms = rng.Range(1.5, 6);
    params.echo_level = rng.Range(0.15, 0.45);
  }
  return params;
}

// Leaves the voice itself unchanged, so calls scatter around it and do not drift. The interval,
// ref_khz and echo fields are not read here; spacing, loudness and echoes are left to the caller.
Stroke MakeCall(Rng& rng, const VoiceParams& params, double start, double amplitude, bool wide) {
  Stroke stroke;
  stroke.start = start;
  stroke.amplitude = amplitude;
  stroke.width = params.width;
  stroke.harmonic = params.harmonic;
  stroke.samples_per_ms = 24;
  switch (params.voice) {
    case Voice::kLT: {
      // The clamp holds the jittered length within the kind's limits: in world 2 a voice of 11.5
      // ms times 1.2 gives 13.8, cut to 12.
      const double length = wide ? std::clamp(params.length_ms * rng.Range(0.8, 1.2), 3.0, 12.0)
                                 : std::clamp(params.length_ms * rng.Range(0.85, 1.15), 4.0, 10.0);
      const double tail = params.end_khz + rng.Normal() * 0.25;
      // The cap leaves at least 60% of the call to the tail: a 3 ms call has a sweep of at most
      // 1.2 ms and a tail of at least 1.8.
      const double sweep = std::min(params.sweep_ms * rng.Range(0.85, 1.15), 0.4 * length);
      stroke.count = 2;
      // Both segments use the same jittered `tail`, so the frequency does not jump where they
      // meet.
      stroke.segments[0] = {sweep, params.start_khz + rng.Normal(), tail, 2.0, 0.5, 0.9};
      stroke.segments[1] = {length - sweep, tail, tail - params.drop_khz, 1.0, 1.0, 0.8};
      stroke.attack = 0.3;
      stroke.release = rng.Range(0.5, 1.5);
      break;
    }
    case Voice::kST: {
      const double length = wide ? std::clamp(params.length_ms * rng.Range(0.8, 1.2), 0.7, 4.5)
                                 : std::clamp(params.length_ms * rng.Range(0.85, 1.15), 1.0, 3.0);
      // Two draws in one braced list are evaluated left to right, start before end; as function
      // arguments their order would be unspecified.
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
      // The tables of these three kinds have no peak rows, so the peak comes from the voice's
      // midpoint, before this call's jitter: 90 down to 30 kHz peaks at 60, which is also the
      // voice's ref_khz.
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
      // The rise of 0.8 ms and the fall of 1.5 make the 2.3 taken off here, so the three parts add
      // up to `length`. The shortest call, 10 ms times 0.9, still leaves 6.7 ms of tone.
      stroke.segments[1] = {length - 2.3, cf, cf, 1.0, 1.0, 1.0};
      stroke.segments[2] = {1.5, cf, cf - params.drop_khz, 1.0, 0.9, 0.5};
      stroke.attack = 0.5;
      stroke.release = 0.5;
      break;
    }
    case Voice::kQcfMid: {
      const double length = params.length_ms * rng.Range(0.85, 1.15);
      const double tone = params.start_khz + rng.Normal() * 0.3;
      // The cap matters for short calls: 5 ms times 0.85 is 4.25, which limits a sweep of 2.5 ms
      // to 1.7.
      const double sweep = std::min(params.sweep_ms, 0.4 * length);
      stroke.count = 2;
      // The sweep runs from end_khz down to the tone, since end_khz was drawn 6 to 14 kHz above
      // start_khz.
      stroke.segments[0] = {sweep, params.end_khz + rng.Normal(), tone, 2.0, 0.6, 1.0};
      stroke.segments[1] = {length - sweep, tone, tone - params.drop_khz, 1.0, 1.0, 0.7};
      stroke.attack = 0.3;
      stroke.release = 0.8;
      break;
    }
  }
  return stroke;
}

// The view points at a string literal in kKinds, so it stays valid for the whole run.
std::string_view KindOf(Voice voice) { return kindOf(voice).name; }

// A voice added to the enum counts as another bat unless it is named here.
Source SourceOf(Voice voice) {
  if (voice == Voice::kLT) return Source::kLT;
  if (voice == Voice::kST) return Source::kST;
  return Source::kOtherBat;
}

}  // namespace synth
