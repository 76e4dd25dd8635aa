/*
 * Maps families to names, groups and worlds, and parses and combines sets of them. The lookups
 * rest on the order of the Family enumerators, so a new family has to go inside its group's run,
 * with its name at the same place in kNames and kFamilies raised.
 */
#include "synth/family.h"

namespace synth {

namespace {

// Indexed by the enumerator's value. A missing name would still compile and leave an empty string
// at the end.
constexpr std::string_view kNames[kFamilies] = {
    "insect-tone", "insect-trill", "click",       "rain",       "low-noise",
    "electrical-tone", "rustle",   "sweep-tone",  "crackle",    "pulsed-tone",
    "fm-low",      "fm-high",      "cf-high",     "fm-steep",   "qcf-mid",
    "fm-mid",      "gain-step",    "clipping",    "compression", "heavy-tail",
    "column-noise", "background-shape",
};

}  // namespace

std::string_view FamilyName(Family family) { return kNames[static_cast<int>(family)]; }

// Compares against the first family of the next group, so each group must stay one unbroken run.
FamilyGroup GroupOf(Family family) {
  if (family < Family::kFmLow) return FamilyGroup::kNoise;
  if (family < Family::kGainStep) return FamilyGroup::kOtherBat;
  return FamilyGroup::kDetector;
}

std::string_view GroupName(FamilyGroup group) {
  switch (group) {
    case FamilyGroup::kNoise: return "noise";
    case FamilyGroup::kOtherBat: return "other-bat";
    case FamilyGroup::kDetector: return "detector";
  }
  return "";
}

int FirstWorld(Family family) {
  // Two inner runs and the whole detector group; the bounds are inclusive, so a family put between
  // them counts as world 2.
  const bool wide = (family >= Family::kRustle && family <= Family::kPulsedTone) ||
                    (family >= Family::kFmSteep && family <= Family::kFmMid) || family >= Family::kGainStep;
  return wide ? 2 : 1;
}

bool FamilySet::Touches(FamilyGroup group) const {
  for (int i = 0; i < kFamilies; ++i)
    if (Has(static_cast<Family>(i)) && GroupOf(static_cast<Family>(i)) == group) return true;
  return false;
}

// Takes one name per turn and matches it exactly, with no trimming or change of case. A repeated
// name sets the same bit again and does no harm.
base::Result<FamilySet> ParseFamilies(std::string_view text) {
  FamilySet set;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    int found = -1;
    for (int i = 0; i < kFamilies; ++i)
      if (kNames[i] == name) found = i;
    if (found < 0)
      return base::Fail("unknown family \"" + std::string(name) + "\", want one of " +
                        FamilyNames());
    set.Add(static_cast<Family>(found));
    if (comma == std::string_view::npos) break;
    text = text.substr(comma + 1);
    // Without this check "rain," would end the loop quietly and pass as "rain". A leading or
    // doubled comma gives an empty name, which the lookup above refuses.
    if (text.empty()) return base::Fail("unknown family \"\", want one of " + FamilyNames());
  }
  return set;
}

std::string FamilyNames() {
  std::string out;
  for (std::string_view name : kNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// With only = {rain}, the noise group is touched and click drops out, while fm-low stays because
// its group isn't touched.
FamilySet Allowed(const FamilySet& without, const FamilySet& only) {
  FamilySet out;
  for (int i = 0; i < kFamilies; ++i) {
    const Family f = static_cast<Family>(i);
    if (without.Has(f)) continue;
    if (only.Touches(GroupOf(f)) && !only.Has(f)) continue;
    out.Add(f);
  }
  return out;
}

}  // namespace synth
