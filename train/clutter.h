// Clutter: marks added to a training image that are neither bat calls nor a
// copy of any one noise the generator draws, so that the network learns to
// look past marks it has never seen instead of taking them for calls.
// Specks (scattered or in clusters), broadband strokes (alone or in
// trains), long steady tones and patches of texture, each kept clear of
// the shapes of the target calls: strokes span at least 80 kHz (an ST call
// sweeps about 30), tones last at least 30 steps (an LT call's tail 3-12).
#pragma once

#include <cstdint>
#include <span>

namespace train {

// Adds one image's clutter, drawn from seed, to added: steps x 63 levels
// (time-major, bin 0 the highest frequency), each mark a few to about
// sixty levels above what is there. The same seed gives the same clutter.
void AddClutter(uint64_t seed, int64_t steps, std::span<double> added);

}  // namespace train
