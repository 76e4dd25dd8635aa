/*
 * Paints ten families of background sound onto a Canvas and logs them in a Recorder. DrawNoises
 * and DrawConfusable choose among the families the World allows, draw a level in dB between the
 * given bounds and call drawNoise, which looks up the family's function in kDrawers. That function
 * turns the level into an amplitude with AmplitudeAt, adds strokes, clicks or blocks to the
 * canvas, and hands the recorder the largest ratio they return with a time span and a frequency
 * range. All randomness comes from the one Rng, so adding, dropping or reordering a draw shifts
 * the results of later ones.
 */
#include "synth/noise.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "synth/fmath.h"

namespace synth {

namespace {

// The gap between the two bands is what lets insectTone tell them apart with khz < 30.
double insectBand(Rng& rng) { return rng.Chance(0.5) ? rng.Range(10, 20) : rng.Range(60, 90); }

// Start and length of something long: the whole image or a long stretch.
void longSpan(Rng& rng, double steps, double shortest, double* start, double* length) {
  // In the first case both ends lie 1 to 50 steps outside the image, so neither shows. In the
  // second, with 1000 steps and a length of 400, the start falls between -120 and 880, which
  // leaves at least 120 steps visible. The + 1 keeps the range from being empty when 0.8 * steps
  // is below shortest.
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
    // Both tests compare half-open spans widened by the margin. If the other speck covers steps 10
    // and 11, a speck at step 14 is near (14 < 10 + 2 + 3) and one at step 15 is not.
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
  // This counts tries, not specks: 200 steps at a rate of 0.2 give 40 tries, and the crowded ones
  // are dropped without a second attempt. The first try meets an empty list, so at least one speck
  // is placed.
  const int64_t count = std::max<int64_t>(1, std::llround(rate * steps));
  const double amplitude = AmplitudeAt(canvas, 60, db);
  std::vector<Speck> specks;
  double peak = 0;
  for (int64_t i = 0; i < count; ++i) {
    Speck speck;
    speck.step = rng.Int(0, canvas.steps() - 1);
    speck.steps = rng.Int(1, 2);
    speck.bin = static_cast<int>(rng.Int(0, ex7::kBins - 1));
    speck.bins = static_cast<int>(rng.Int(1, 3));
    const double level = amplitude * rng.Range(0.3, 1.0);
    // The test comes after the speck's position, size and level are drawn, so a rejected try uses
    // up the same draws as a kept one.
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
  // The exponent is uniform, so small covers are as likely as large ones on a log scale: the
  // middle draw gives 0.002 * exp(1.956), about 1.4 %.
  const double cover = 0.002 * Exp(rng.Range(0, 3.9120230054281464));  // 0.2 % to 10 %
  const double amplitude = AmplitudeAt(canvas, 60, db);
  // The rate over time: steady, or bursts over a quieter patter.
  std::vector<float> rate(steps, 1.0f);
  if (rng.Chance(0.5)) {
    const int bursts = static_cast<int>(rng.Int(1, 4));
    // Bursts overwrite this base with 3.0, ten times the patter. Where two bursts overlap the rate
    // stays 3.0, since they do not add up.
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
  // The divisor is a rough count of pixels per drop, higher when many drops splash. A target of
  // 1200 covered pixels gives 400 drops, or 200 once clustered passes 0.3. Overlaps are not made
  // up for.
  const int64_t drops = std::max<int64_t>(
      1, std::llround(cover * static_cast<double>(steps) * ex7::kBins / (clustered > 0.3 ? 6.0 : 3.0)));
  double peak = 0;
  for (int64_t i = 0; i < drops; ++i) {
    // Where the drop lands in time, by the rate.
    double left = rng.Uniform() * total_rate;
    // Walks along the rates until the remainder fits into a step. With rates 0.3, 3.0, 0.3 and
    // left = 1.0, step 0 takes 0.3 and the remaining 0.7 is below 3.0, so the drop lands on step
    // 1. The bound steps - 1 catches a remainder left over by rounding.
    int64_t step = 0;
    while (step < steps - 1 && left >= rate[step]) left -= rate[step++];
    const int bin = static_cast<int>(rng.Int(0, ex7::kBins - 1));
    const double level = amplitude * rng.Range(0.2, 1.0);
    peak = std::max(peak, canvas.Block(step, rng.Int(1, 3), bin, static_cast<int>(rng.Int(1, 4)), level));
    // The specks may fall outside the image near its edges; Block clips them. Their level is a
    // share of the drop's own, so a splash is never brighter than its drop.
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

void insectTone(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  const double khz = insectBand(rng);
  Stroke stroke;
  // The whole length is parked in the first segment and must be read into total before the loop
  // overwrites that segment.
  longSpan(rng, steps, 150, &stroke.start, &stroke.segments[0].ms);
  const double total = stroke.segments[0].ms;
  stroke.count = 3;
  double f = khz;
  for (int i = 0; i < 3; ++i) {
    const double next = khz + rng.Normal() * 0.4;
    // Each segment starts at the pitch where the last one ended, so the tone wanders without
    // jumps. The targets are drawn around khz, not around f, so the drift cannot build up.
    stroke.segments[i] = {total / 3, f, next, 1.0, rng.Range(0.7, 1.0), rng.Range(0.7, 1.0)};
    f = next;
  }
  // The starting levels drawn in the loop are replaced here by the previous segment's end level;
  // otherwise the loudness would jump at each joint.
  stroke.segments[1].level_from = stroke.segments[0].level_to;
  stroke.segments[2].level_from = stroke.segments[1].level_to;
  stroke.amplitude = AmplitudeAt(canvas, khz, db);
  stroke.width = rng.Range(0.4, 0.7);
  // Only the low band gets a harmonic, at about 20 to 40 kHz. Twice the high band would lie at 120
  // kHz or more, at or past the top of the image.
  stroke.harmonic = khz < 30 && rng.Chance(0.5) ? rng.Range(0.2, 0.5) : 0;
  stroke.attack = stroke.release = 5;
  stroke.samples_per_ms = 1;
  recorder.Add(Source::kNoise, "insect-tone", stroke, canvas.Draw(stroke));
}

void insectTrill(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  const double khz = insectBand(rng);
  double start = 0, length = 0;
  longSpan(rng, steps, 100, &start, &length);
  const double pulse = rng.Range(2, 12), gap = rng.Range(2, 15);
  const double amplitude = AmplitudeAt(canvas, khz, db);
  const double width = rng.Range(0.4, 0.8);
  double peak = 0;
  for (double t = start; t < start + length && t < steps; t += pulse + gap) {
    // Pulses that end before the image are skipped before any draw is made for them. A pulse cut
    // by the left edge goes on, and Draw leaves out its early part.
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
  // The whole trill is one record. Its span may reach past the image on both sides, and the 1 kHz
  // margins leave room for the pitch jitter.
  recorder.Add(Source::kNoise, "insect-trill", start, start + length, khz - 1, khz + 1, peak);
}

void clicks(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const int count = static_cast<int>(rng.Int(1, 8));
  for (int i = 0; i < count; ++i) {
    const int64_t step = rng.Int(0, canvas.steps() - 1);
    const double low = rng.Range(2, 15), high = rng.Range(80, 126);
    const double amplitude = AmplitudeAt(canvas, 40, db - rng.Range(0, 6));
    const double tilt = rng.Range(0, 0.7);
    double ratio = canvas.Click(step, low, high, amplitude, tilt);
    // About a third of the clicks ring on into the next step at half strength. On the last step
    // this adds nothing, because Click returns 0 outside the image. The record below still covers
    // one step.
    if (rng.Chance(0.3)) ratio = std::max(ratio, canvas.Click(step + 1, low, high, amplitude * 0.5, tilt));
    recorder.Add(Source::kNoise, "click", step, step + 1, low, high, ratio);
  }
}

void rain(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World& world) {
  const double steps = static_cast<double>(canvas.steps());
  const double peak = world.Wide() ? fallingRain(rng, db, canvas) : sparseRain(rng, db, canvas);
  // The record spans the whole image and band, wherever the drops fell.
  recorder.Add(Source::kNoise, "rain", 0, steps, 2, 126, peak);
}

void lowNoise(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  double start = 0, length = 0;
  longSpan(rng, steps, 60, &start, &length);
  const double amplitude = AmplitudeAt(canvas, 6, db);
  const std::vector<float> gust = SlowCurve(rng, canvas.steps(), rng.Range(5, 40), 0.5);
  const double top = rng.Range(10, 14);
  double peak = 0;
  for (int64_t s = 0; s < canvas.steps(); ++s) {
    if (s < start || s >= start + length) continue;
    // The gust curve swings the level around 0.6 of the amplitude. The lower bound keeps a lull
    // from silencing the noise or turning it negative.
    const double g = std::clamp(0.6 + gust[s], 0.05, 1.0);
    for (int bin = NearestBin(top); bin < ex7::kBins; ++bin) {
      // Full strength at 6 kHz and below, falling to zero at top: with top = 12, a bin at 9 kHz
      // gets 0.5. As top is at least 10, the divisor never comes near zero.
      const double fade = std::clamp((top - KhzOfBin(bin)) / (top - 6), 0.0, 1.0);
      peak = std::max(peak, canvas.Block(s, 1, bin, 1, amplitude * g * fade * rng.Range(0.7, 1.0)));
    }
  }
  recorder.Add(Source::kNoise, "low-noise", start, start + length, 2, top, peak);
}

void electricalTone(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  const double khz = rng.Range(4, 124);
  Stroke stroke;
  // With 200 steps the length lies between 25 and 91; with 40 steps, where 0.45 * steps is only
  // 18, it lies between 25 and 26.
  const double shortest = std::max(25.0, 0.1 * steps);
  stroke.segments[0].ms = rng.Range(shortest, std::max(shortest, 0.45 * steps) + 1);
  stroke.segments[0].from = stroke.segments[0].to = khz;
  stroke.start = rng.Range(-0.2 * stroke.segments[0].ms, steps - 0.5 * stroke.segments[0].ms);
  stroke.amplitude = AmplitudeAt(canvas, khz, db);
  stroke.width = 0.35;
  // Below 62 kHz the doubled pitch stays under 124 kHz and so within the image.
  stroke.harmonic = khz < 62 && rng.Chance(0.4) ? rng.Range(0.2, 0.6) : 0;
  // Zero turns off the ramps in Draw, so the tone switches on and off abruptly.
  stroke.attack = stroke.release = 0;
  stroke.samples_per_ms = 1;
  recorder.Add(Source::kNoise, "electrical-tone", stroke, canvas.Draw(stroke));
}

// Leaves and grass: patchy broadband bursts
void rustle(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  const int bursts = static_cast<int>(rng.Int(1, 6));
  const double amplitude = AmplitudeAt(canvas, 30, db);
  double peak = 0;
  for (int i = 0; i < bursts; ++i) {
    const int64_t length = rng.Int(5, 80);
    const int64_t from = rng.Int(-length / 2, canvas.steps() - 1);
    const double low = rng.Range(8, 40), high = low + rng.Range(10, 60);
    const double fill = rng.Range(0.3, 0.8);
    for (int64_t s = from; s < from + length; ++s) {
      // Bins run against frequency, so the loop starts at the high end. Steps outside the image
      // still use up their draws; Block just paints nothing there.
      for (int bin = NearestBin(high); bin <= NearestBin(low); ++bin) {
        if (!rng.Chance(fill)) continue;
        const double u = rng.Uniform();
        // Squaring favours faint pixels: u = 0.5 gives a quarter of the amplitude, and half of the
        // pixels lie below that.
        peak = std::max(peak, canvas.Block(s, 1, bin, 1, amplitude * u * u));
      }
    }
  }
  recorder.Add(Source::kNoise, "rustle", 0, steps, 8, 100, peak);
}

// A tone that glides slowly across the bands
void sweepTone(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  Stroke stroke;
  const double from = rng.Range(10, 120);
  // The clamp shortens a glide that would leave the band: from 20 kHz down by 40 ends at 6 kHz,
  // not at -20.
  const double to = std::clamp(from + (rng.Chance(0.5) ? 1 : -1) * rng.Range(10, 60), 6.0, 124.0);
  // The length lies between 80 and the image's length, whichever is smaller; min and max keep the
  // bounds in order for images under 80 steps.
  stroke.segments[0].ms = rng.Range(std::min(80.0, steps), std::max(80.0, steps) + 1);
  stroke.segments[0].from = from;
  stroke.segments[0].to = to;
  // The 1.0 keeps the upper bound above the negative lower one when the image is shorter than half
  // the tone.
  stroke.start = rng.Range(-0.3 * stroke.segments[0].ms, std::max(1.0, steps - 0.5 * stroke.segments[0].ms));
  stroke.amplitude = AmplitudeAt(canvas, (from + to) / 2, db);
  stroke.width = rng.Range(0.35, 0.7);
  stroke.harmonic = to < 60 && from < 60 && rng.Chance(0.3) ? rng.Range(0.2, 0.5) : 0;
  stroke.attack = stroke.release = 3;
  stroke.samples_per_ms = 2;
  recorder.Add(Source::kNoise, "sweep-tone", stroke, canvas.Draw(stroke));
}

// Bursts of clicks over part of the band
void crackle(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  const int bursts = static_cast<int>(rng.Int(1, 4));
  const double amplitude = AmplitudeAt(canvas, 40, db);
  double peak = 0;
  for (int i = 0; i < bursts; ++i) {
    const int64_t at = rng.Int(0, canvas.steps() - 1);
    const int64_t spread = rng.Int(5, 40);
    const int clicks = static_cast<int>(rng.Int(3, 25));
    for (int k = 0; k < clicks; ++k) {
      const double low = rng.Range(2, 80), high = low + rng.Range(10, 60);
      // Clicks scatter only forward from the burst's start, and those past the last step paint
      // nothing. The upper edge is capped because low + 60 can reach 140 kHz.
      peak = std::max(peak, canvas.Click(at + rng.Int(0, spread), low, std::min(high, 126.0),
                                         amplitude * rng.Range(0.3, 1.0), rng.Range(0, 0.7)));
    }
  }
  recorder.Add(Source::kNoise, "crackle", 0, steps, 2, 126, peak);
}

// A device's pulsed tone: steady pitch, steady rhythm
void pulsedTone(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World&) {
  const double steps = static_cast<double>(canvas.steps());
  const double khz = rng.Range(15, 120);
  const double pulse = rng.Range(2, 30), period = pulse + rng.Range(5, 200);
  double start = 0, length = 0;
  longSpan(rng, steps, 100, &start, &length);
  const double amplitude = AmplitudeAt(canvas, khz, db);
  const double width = rng.Range(0.3, 0.5);
  double peak = 0;
  // The 1 % jitter applies to each gap, so the small errors add up along the train instead of
  // staying tied to a fixed grid.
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
  recorder.Add(Source::kNoise, "pulsed-tone", start, start + length, khz - 1, khz + 1, peak);
}

using Drawer = void (*)(Rng& rng, double db, Canvas& canvas, Recorder& recorder, const World& world);

// The drawing of each noise family, in Family order.
constexpr Drawer kDrawers[] = {insectTone, insectTrill, clicks,    rain,    lowNoise,
                               electricalTone, rustle, sweepTone, crackle, pulsedTone};
// Only the number of entries is checked. Two swapped entries would still compile and draw the
// wrong noise, so the table must be kept in the enum's order by hand.
static_assert(std::size(kDrawers) == static_cast<std::size_t>(Family::kPulsedTone) + 1);

// The family indexes the table directly, so it must be one of those up to kPulsedTone, not a voice
// family.
void drawNoise(Rng& rng, Family noise, double db, Canvas& canvas, Recorder& recorder, const World& world) {
  kDrawers[static_cast<int>(noise)](rng, db, canvas, recorder, world);
}

// The noise families that may be drawn, in Family order.
std::vector<Family> noiseFamilies(const World& world) {
  std::vector<Family> out;
  // World 1 stops at the electrical tone, so rustle, sweep, crackle and pulsed tone need a wide
  // world even if allowed. This relies on those four coming last.
  const int last = static_cast<int>(world.Wide() ? Family::kPulsedTone : Family::kElectricalTone);
  for (int i = 0; i <= last; ++i)
    if (world.allowed.Has(static_cast<Family>(i))) out.push_back(static_cast<Family>(i));
  return out;
}

}  // namespace

void DrawNoises(Rng& rng, int count, double min_db, double max_db, Canvas& canvas, Recorder& recorder,
                const World& world) {
  const std::vector<Family> families = noiseFamilies(world);
  const int n = static_cast<int>(families.size());
  std::vector<bool> used(families.size(), false);
  // Capping the count at n means a free family is always left, so the search below ends. With no
  // families the loop does not run and Int never sees an empty range.
  for (int i = 0; i < std::min(count, n); ++i) {
    // Draws without repeats: a taken slot passes the choice on to the next free one, wrapping
    // round. With four families and 1 and 2 used, k = 1 moves on to 3.
    int k = static_cast<int>(rng.Int(0, n - 1));
    while (used[k]) k = (k + 1) % n;
    used[k] = true;
    drawNoise(rng, families[k], rng.Range(min_db, max_db), canvas, recorder, world);
  }
}


void DrawConfusable(Rng& rng, double min_db, double max_db, Canvas& canvas, Recorder& recorder,
                    const World& world) {
  constexpr Family kOthers[6] = {Family::kInsectTone, Family::kInsectTrill, Family::kElectricalTone,
                                 Family::kClick,      Family::kPulsedTone,  Family::kSweepTone};
  std::vector<Family> others;
  // World 1 takes the first four entries only, so the pulsed and sweep tones must stay at the end
  // of kOthers.
  for (int i = 0; i < (world.Wide() ? 6 : 4); ++i)
    if (world.allowed.Has(kOthers[i])) others.push_back(kOthers[i]);
  // Chance comes first, so its draw is spent even when no other family is allowed.
  if (rng.Chance(0.7) && !others.empty()) {
    const Family other = others[rng.Int(0, static_cast<int64_t>(others.size()) - 1)];
    drawNoise(rng, other, rng.Range(min_db, max_db), canvas, recorder, world);
  }
  // The rain gets its own level, independent of the tone's, and comes even when no tone was drawn.
  if (world.allowed.Has(Family::kRain))
    drawNoise(rng, Family::kRain, rng.Range(min_db, max_db), canvas, recorder, world);
}

}  // namespace synth
