/*
 * Turns the network's explanation of one image into a short ranked list of time positions per
 * output, then finds the frequency band to show for each. FindEvidence has to run first: it fills
 * the marks and the span, and FindBands walks those marks and scales their positions by that span.
 * FindBands changes nothing but the marks' two bin limits.
 */
#include "cmd/roost-review/evidence.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "ex7/image.h"
#include "nn/evidence.h"

namespace review {

base::Result<Evidence> FindEvidence(const nn::Model& model, std::span<const uint8_t> pixels,
                                    int64_t steps, int most) {
  auto explained = nn::Explain(model, pixels, steps);
  if (!explained) return base::Fail(std::move(explained.error()));
  Evidence evidence;
  evidence.p = std::move(explained->probabilities);
  evidence.span = model.MinSteps();
  const size_t units = explained->hidden.size();
  evidence.marks.resize(evidence.p.size());
  for (size_t o = 0; o < evidence.p.size(); ++o) {
    // Each unit's share goes to the dense step that won its maximum.
    std::map<int64_t, float> sums;
    for (size_t u = 0; u < units; ++u) {
      sums[explained->hidden[u].step] += explained->Contribution(o, u);
    }
    std::vector<EvidenceMark>& marks = evidence.marks[o];
    // Shares can be negative and cancel within a step, so an output may end up with no marks at
    // all. The map yields steps in ascending order, which the stable sort below keeps among equal
    // sums.
    for (const auto& [position, sum] : sums) {
      if (sum > 0) marks.push_back({position, sum});
    }
    std::stable_sort(marks.begin(), marks.end(), [](const EvidenceMark& a, const EvidenceMark& b) {
      return a.contribution > b.contribution;
    });
    if (marks.size() > static_cast<size_t>(most)) marks.resize(static_cast<size_t>(most));
  }
  return evidence;
}

void FindBands(std::span<const uint8_t> smoothed, int64_t steps, Evidence* evidence) {
  constexpr int kBins = static_cast<int>(ex7::kBins);
  for (auto& marks : evidence->marks) {
    for (EvidenceMark& mark : marks) {
      // With span 4, a mark at position 5 covers steps 20 to 23 and the window is 16 up to but not
      // including 28, cut to the image at both ends.
      const int64_t first = std::max<int64_t>(0, (mark.position - 1) * evidence->span);
      const int64_t end = std::min(steps, (mark.position + 2) * evidence->span);
      // A window outside the image leaves the mark's default bins as they are.
      if (end <= first) continue;
      std::array<double, kBins> mean{};
      for (int64_t s = first; s < end; ++s) {
        // These stay sums: every bin adds the same number of steps, so dividing would change
        // neither the peak nor the halfway test.
        for (int bin = 0; bin < kBins; ++bin) mean[bin] += smoothed[s * kBins + bin];
      }
      // nth_element reorders what it works on, so the median comes from a copy and mean keeps its
      // bin order.
      std::array<double, kBins> sorted = mean;
      std::nth_element(sorted.begin(), sorted.begin() + kBins / 2, sorted.end());
      const int peak = static_cast<int>(std::max_element(mean.begin(), mean.end()) - mean.begin());
      const double level = (mean[peak] + sorted[kBins / 2]) / 2;
      int low = peak, high = peak;
      while (low > 0 && mean[low - 1] >= level) --low;
      while (high < kBins - 1 && mean[high + 1] >= level) ++high;
      mark.low_bin = std::max(0, low - 2);
      mark.high_bin = std::min(kBins - 1, high + 2);
    }
  }
}

}  // namespace review
