#include "synth/compose.h"

#include "synth/loudness.h"
#include "synth/noise.h"
#include "synth/pass.h"

namespace synth {

std::vector<Event> DrawContent(Rng& rng, Category category, const Levels& levels, Canvas& canvas,
                               bool confusable, const World& world) {
  std::vector<Event> events;
  Recorder recorder(&events);
  const double min_db = levels.min_db, max_db = levels.max_db;
  // The level of a pass's loudest call; a ladder's scene draws nothing for
  // it, so that its every level is the same scene.
  auto db = [&] {
    if (levels.pass_db) return *levels.pass_db;
    const double drawn = rng.Range(min_db, max_db);
    if (world.Loud() && rng.Chance(kLoudShare)) return rng.Range(kLoudFromDb, kLoudestDb);
    return drawn;
  };
  switch (category) {
    case Category::kLT:
      DrawPass(rng, Voice::kLT, db(), canvas, recorder, world);
      if (rng.Chance(0.15)) DrawPass(rng, Voice::kLT, db(), canvas, recorder, world);
      break;
    case Category::kST:
      DrawPass(rng, Voice::kST, db(), canvas, recorder, world);
      if (rng.Chance(0.15)) DrawPass(rng, Voice::kST, db(), canvas, recorder, world);
      break;
    case Category::kBoth: {
      const std::vector<double> lt = DrawPass(rng, Voice::kLT, db(), canvas, recorder, world);
      // In world 2 half the ST bats call at the LT bat's moments, so that
      // their calls overlap and the louder masks part of the other's band.
      const bool together = world.Wide() && rng.Chance(0.5);
      DrawPass(rng, Voice::kST, db(), canvas, recorder, world, together ? &lt : nullptr);
      break;
    }
    case Category::kBat:
      DrawPass(rng, OtherVoice(rng, world), db(), canvas, recorder, world);
      if (rng.Chance(0.25)) DrawPass(rng, OtherVoice(rng, world), db(), canvas, recorder, world);
      break;
    case Category::kNonBat: {
      if (confusable) {
        DrawConfusable(rng, min_db, max_db, canvas, recorder, world);
        return events;
      }
      const double draw = rng.Uniform();
      const int count = world.Wide() ? (draw < 0.1 ? 0 : draw < 0.55 ? 1 : draw < 0.83 ? 2 : 3)
                                     : (draw < 0.15 ? 0 : draw < 0.65 ? 1 : draw < 0.9 ? 2 : 3);
      DrawNoises(rng, count, min_db, max_db, canvas, recorder, world);
      return events;
    }
  }
  // Other bats beside the targets, and noise over any bat image.
  if (category != Category::kBat && rng.Chance(0.12) && world.OtherBats())
    DrawPass(rng, OtherVoice(rng, world), db(), canvas, recorder, world);
  if (confusable) {
    DrawConfusable(rng, min_db, max_db, canvas, recorder, world);
  } else if (rng.Chance(world.Wide() ? 0.45 : 0.35)) {
    DrawNoises(rng, static_cast<int>(rng.Int(1, 2)), min_db, max_db, canvas, recorder, world);
  }
  return events;
}

}  // namespace synth
