// The per-category summary printed after a table: lines per group, where the
// group of a line is its category, or "not read" for a file with a problem.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace results {

inline constexpr std::string_view kNotRead = "not read";

// kNotRead when problem is not empty, otherwise the category text.
std::string_view GroupOf(std::string_view problem, std::string_view category);

class Summary {
 public:
  void Add(std::string_view group);
  int Count(std::string_view group) const;

  // One line per group that occurred, in the byte order of its name:
  // "  %-15s %d\n". Of roost's own groups the order is Bat, Both, LT,
  // Non-bat, Possible LT, Possible LT+ST, Possible ST, Possible bat, ST,
  // not read.
  std::string Lines() const;

 private:
  std::map<std::string, int, std::less<>> counts_;
};

}  // namespace results
