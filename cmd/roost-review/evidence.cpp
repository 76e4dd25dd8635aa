#include "cmd/roost-review/evidence.h"

#include <algorithm>
#include <map>
#include <utility>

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

}  // namespace review
