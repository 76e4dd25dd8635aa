// The families of things the generator draws, by name, and sets of them:
// what `-without` leaves out and `-only` keeps, for experiments that train
// without one family and test on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace synth {

// Noises that are not bats, calls of other bats, and what the detector does
// to the whole picture. Families marked "world 2" exist only there.
enum class Family {
  kInsectTone,
  kInsectTrill,
  kClick,
  kRain,
  kLowNoise,
  kElectricalTone,
  kRustle,       // world 2
  kSweepTone,    // world 2
  kCrackle,      // world 2
  kPulsedTone,   // world 2
  kFmLow,
  kFmHigh,
  kCfHigh,
  kFmSteep,      // world 2
  kQcfMid,       // world 2
  kFmMid,        // world 2
  kGainStep,     // world 2, and every detector effect below
  kClipping,
  kCompression,
  kHeavyTail,
  kColumnNoise,
  kBackgroundShape,
};
inline constexpr int kFamilies = 22;

enum class FamilyGroup { kNoise, kOtherBat, kDetector };

// "insect-tone", ... as in labels and events; detector effects "gain-step",
// "clipping", "compression", "heavy-tail", "column-noise", "background-shape".
std::string_view FamilyName(Family family);
FamilyGroup GroupOf(Family family);
// "noise", "other-bat" or "detector".
std::string_view GroupName(FamilyGroup group);
// The first world that draws the family: 1, or 2 for those marked so.
int FirstWorld(Family family);

// A set of families, one bit each.
class FamilySet {
 public:
  FamilySet() = default;
  static FamilySet All() { return FamilySet((uint32_t{1} << kFamilies) - 1); }

  bool Has(Family family) const { return (bits_ >> static_cast<int>(family)) & 1u; }
  void Add(Family family) { bits_ |= uint32_t{1} << static_cast<int>(family); }
  bool Empty() const { return bits_ == 0; }
  // Whether any family of the group is in the set.
  bool Touches(FamilyGroup group) const;
  bool operator==(const FamilySet&) const = default;

 private:
  explicit FamilySet(uint32_t bits) : bits_(bits) {}
  uint32_t bits_ = 0;
};

// "rain,click": family names separated by commas; "" is the empty set.
base::Result<FamilySet> ParseFamilies(std::string_view text);
// The names of every family, comma-separated, for messages.
std::string FamilyNames();

// Which families may be drawn: none of `without`, and within each group
// that `only` touches, only the families of `only`.
FamilySet Allowed(const FamilySet& without, const FamilySet& only);

}  // namespace synth
