// One image of the table as the network sees it: read and cleaned by
// roost's own ex7::Read and ex7::Normalise, drawn as a PNG for the page, with
// an automatic contrast and the network's evidence.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cmd/roost-review/evidence.h"
#include "nn/model.h"

namespace review {

// How the page shows a cleaned value v (0..255):
//   grey = 255 - min(255, max(0, G x (v - floor)))
// (louder is darker, as in the raw image), G being the automatic gain times
// the page's contrast control.
struct Contrast {
  int floor = 0;   // values at or below it show white
  float gain = 1;  // 255 over (white point - floor), to 3 significant digits
};

struct CleanedImage {
  std::string problem;  // why the image could not be shown; empty when it can
  int64_t steps = 0;
  // PNG of steps x 63 pixels, time step s in column s and bin 0 (the highest
  // frequency) in the top row; grey = the cleaned value stretched locally
  // (LocalStretch), so the page maps it with floor 0 and gain 1.
  std::string png;
  Contrast contrast;    // {0, 1}: the stretch is in the PNG
  Contrast smoothed;    // SmoothedContrast of the stretched values
  Evidence evidence;
};

// Half the width, in time steps, of the neighbourhood that sets each
// column's stretch: 32 steps either side, so that a loud burst more than
// 32 ms away no longer sets the contrast of a call. At 16 steps (and a
// white point at the 99.5th percentile) calls showed a little darker
// still, but every neighbourhood of noise alone was stretched as hard and
// its specks looked like calls (tools/review-contrast.sh, no burst: pixels
// darker than mid-grey around a call, 0.6 % here, 1.1 % so, 0.8 % with one
// contrast for the image).
inline constexpr int64_t kStretchReach = 32;

// The contrast of each time step, chosen as AutoContrast chooses it but on
// the cleaned values of the steps within kStretchReach of it, with the
// floor no higher than the whole image's.
std::vector<Contrast> LocalContrasts(int64_t steps, std::span<const uint8_t> cleaned);

// The cleaned values (steps x 63, bin 0 first in each step) put through
// each step's own contrast: min(255, max(0, G x (v - floor))) rounded, so
// that a faint call stands out against its own surroundings, not against
// the loudest thing in the image.
std::vector<uint8_t> LocalStretch(int64_t steps, std::span<const uint8_t> cleaned);

// The contrast that shows the background white and the image's loud end
// black: floor the 90th percentile of the cleaned values (at most 100), white point their
// 99.9th percentile, at least floor + 8 so that an empty image stays light.
Contrast AutoContrast(std::span<const uint8_t> cleaned);

// The one contrast of the smoothed view of stretched values (the page blurs
// the PNG, then maps it): each step's LocalContrasts of their 3 x 3 means,
// and of those the median floor and the median gain, so that a burst's few
// steps, white once stretched, do not set it.
Contrast SmoothedContrast(int64_t steps, std::span<const uint8_t> stretched);

// The cleaned values averaged over each pixel's 3 x 3 neighbours in the
// image (steps by bins), rounded to the nearest. The page's smoothed view
// blurs by about as much, which brings out faint calls against the grain of
// the noise; the contrast of that view is chosen on these values.
std::vector<uint8_t> Smooth(int64_t steps, std::span<const uint8_t> cleaned);

// The cleaned PNG's pixels: the steps x 63 array (bin 0 first in each step)
// turned to rows of bins, top row bin 0.
std::vector<uint8_t> BinRows(int64_t steps, std::span<const uint8_t> cleaned);

// Reads, cleans, draws and explains the image at path. The evidence keeps
// the `most` strongest positions per output.
CleanedImage MakeCleanedImage(const nn::Model& model, const std::string& path, int most);

}  // namespace review
