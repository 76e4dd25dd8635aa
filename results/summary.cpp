/*
 * Counts table lines by group and prints the totals; the map keeps its keys sorted, so the printed
 * order does not depend on the order of the Add calls.
 */
#include "results/summary.h"

namespace results {

std::string_view GroupOf(std::string_view problem, std::string_view category) {
  return problem.empty() ? category : kNotRead;
}

void Summary::Add(std::string_view group) {
  // std::less<> lets find compare the view directly, so a std::string is built only for a new
  // group.
  auto it = counts_.find(group);
  if (it == counts_.end()) {
    counts_.emplace(group, 1);
  } else {
    ++it->second;
  }
}

int Summary::Count(std::string_view group) const {
  auto it = counts_.find(group);
  return it == counts_.end() ? 0 : it->second;
}

std::string Summary::Lines() const {
  std::string out;
  for (const auto& [group, count] : counts_) {
    out += "  ";
    out += group;
    // The subtraction is unsigned and would wrap for names over 15 bytes.
    if (group.size() < 15) out.append(15 - group.size(), ' ');
    out += ' ';
    out += std::to_string(count);
    out += '\n';
  }
  return out;
}

}  // namespace results
