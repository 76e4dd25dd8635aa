// Reference calls for the page's zoom: one call of each kind the model
// knows of (LT, ST and the other bats), drawn by the synthetic-image
// generator of the model's world, cleaned and stretched as a card's image
// is, so that the page can show them beside a zoom at the same scale.
#pragma once

#include <string>

namespace review {

// [{"name", "kind", "url": a data: URL of the PNG (bin 0 at the top, grey
// as the cards' PNGs), "steps", "floor", "gain", "smoothFloor",
// "smoothGain", "lowKhz", "highKhz"}...]: the same on every run.
std::string ReferencesJson();

}  // namespace review
