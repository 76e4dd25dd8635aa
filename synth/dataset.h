// A folder of synthetic images with a labels file, laid out like a survey:
// subfolders of at most 200 images, or siteK/nightJ/ folders, and
// FOLDER/labels.csv with the columns "Folder", "Filename", "Category" and
// "SNR" (dB, one decimal). A ladder's labels add "Scene" and "Level".
// Every file is replaced whole: a stopped run leaves no part of an image
// under its name, and a link planted at a name is replaced, not followed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "synth/synth.h"

namespace synth {

inline constexpr int64_t kImagesPerFolder = 200;

struct SetSummary {
  std::array<int64_t, kCategories> images = {};
  std::array<int64_t, kCategories> clear = {};  // SNR at or above the clear level
};

// A survey of sites and nights: with either above 0 (the other then 1) the
// images go to siteK/nightJ/ folders, K from 1 to sites and J from 1 to
// nights, in equal runs (a site's nights one after the other); with
// neither, to survey-NNN/ folders of kImagesPerFolder.
struct Layout {
  int64_t sites = 0, nights = 0;
};

// The labels file's SNR field: one decimal, never "-0.0".
std::string FormatSnr(double snr_db);
// The labels file's Level field: the shortest text that reads back as the
// number ("40", "2.5", "-5").
std::string FormatLevel(double db);

// Writes images 0 .. count - 1 of the set `seed` below folder (created if
// missing) and folder/labels.csv.
base::Result<SetSummary> WriteSet(const std::string& folder, int64_t count, uint64_t seed,
                                  const Options& options, double clear_db, const Layout& layout = {});

// The scenes of a ladder: target calls on the background and nothing else
// (no noises, other bats or detector effects), of the mix's LT, ST and Both.
// Fails when the mix weighs "Bat" or "Non-bat".
base::Result<Options> LadderScenes(Options options);

// A ladder: scenes 0 .. count - 1 of the set `seed` (LadderScenes of the
// options), each drawn at every level of `levels` (dB of its passes'
// loudest calls over the noise) into level-L/scene_NNNNNN.bmp, with labels
// in scene order; "Scene" is the scene's number and "Level" FormatLevel of
// the level. Levels must differ.
base::Result<SetSummary> WriteLadder(const std::string& folder, int64_t count, uint64_t seed,
                                     const Options& options, const std::vector<double>& levels,
                                     double clear_db);

}  // namespace synth
