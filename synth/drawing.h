// Small pieces every drawing of the world uses: bins and kHz, the amplitude
// of a level above the noise, slow random curves, and the record of what
// was drawn.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "synth/render.h"
#include "synth/rng.h"
#include "synth/scene.h"

namespace synth {

// The centre frequency of a bin, and the bin nearest a frequency.
double KhzOfBin(int bin);
int NearestBin(double khz);

// Amplitude in pixel levels that shows at `db` above the noise of the bin
// of `khz`, at most 230.
double AmplitudeAt(Canvas& canvas, double khz, double db);

// A random piecewise-linear curve over the steps: knots every `spacing`
// steps with values of spread `amount`; slow drifts and gusts.
std::vector<float> SlowCurve(Rng& rng, int64_t steps, double spacing, double amount);

// Collects an image's events as they are drawn; `ratio` is what a drawing
// returned (0 when nothing of it shows).
class Recorder {
 public:
  explicit Recorder(std::vector<Event>* events) : events_(events) {}
  void Add(Source source, std::string_view kind, double start, double end, double low, double high,
           double ratio);
  void Add(Source source, std::string_view kind, const Stroke& stroke, double ratio);

 private:
  std::vector<Event>* events_;
};

}  // namespace synth
