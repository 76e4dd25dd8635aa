// The compiled-in model on examples/: every image gets the category and
// layout that examples/README.md lists for it. The list is read from the
// README, so a retrain that redraws the examples and rewrites the README
// keeps this test meaningful; a bad retrain, a mistake in embedding the
// weights or a change to the background removal shows here.
#include <dirent.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/csv_reader.h"
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

const std::string kExamples = std::string(ROOST_SOURCE_DIR) + "/examples";

struct Listed {
  std::string category, layout;
};

std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  size_t at = line.find('|');
  while (at != std::string::npos) {
    const size_t next = line.find('|', at + 1);
    if (next == std::string::npos) break;
    std::string cell = line.substr(at + 1, next - at - 1);
    const size_t first = cell.find_first_not_of(' ');
    const size_t last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    at = next;
  }
  return cells;
}

// The README's table of images: file name -> category and layout, from the
// columns "File" and "Default model's category" and, where the README has
// one, the column whose name begins with "Layout" ("w64, 82": the layout
// before the comma).
std::map<std::string, Listed> listedInReadme() {
  std::map<std::string, Listed> listed;
  std::istringstream in(ReadWholeFile(kExamples + "/README.md"));
  int file = -1, layout = -1, category = -1;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("|")) {
      if (file >= 0 && category >= 0) break;  // the end of the table of images
      file = layout = category = -1;          // the end of some other table
      continue;
    }
    const std::vector<std::string> cells = cellsOf(line);
    if (file < 0 || category < 0) {
      for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
        if (cells[i] == "File") file = i;
        if (layout < 0 && cells[i].starts_with("Layout")) layout = i;
        if (cells[i] == "Default model's category") category = i;
      }
      continue;
    }
    if (line.starts_with("|---")) continue;
    if (static_cast<int>(cells.size()) <= std::max({file, category, layout})) {
      ADD_FAILURE() << "examples/README.md: cannot read the line " << line;
      continue;
    }
    const std::string layout_text = layout < 0 ? "" : cells[layout].substr(0, cells[layout].find(','));
    listed[cells[file]] = {cells[category], layout_text};
  }
  return listed;
}

std::set<std::string> bmpsIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.ends_with(".bmp")) names.insert(name);
  }
  closedir(d);
  return names;
}

TEST(ExamplesTest, CategoriesAsTheReadmeLists) {
  const std::map<std::string, Listed> listed = listedInReadme();
  ASSERT_FALSE(listed.empty()) << "examples/README.md has no table of images";
  std::set<std::string> names;
  for (const auto& [name, what] : listed) names.insert(name);
  EXPECT_EQ(names, bmpsIn(kExamples)) << "examples/README.md lists other images than examples/ holds";

  TempDir dir;
  const std::string out = dir.Path("results.csv");
  auto result = Roost({"-o", out, kExamples});
  ASSERT_EQ(result.status, 0) << result.err;
  auto records = base::ParseCsv(ReadWholeFile(out));
  ASSERT_TRUE(records.has_value()) << records.error().message;
  ASSERT_FALSE(records->empty());
  const base::CsvRecord header = records->front();
  ASSERT_EQ(header.size(), 12u);
  EXPECT_EQ(header[1], "Filename");
  EXPECT_EQ(header[2], "Category");
  EXPECT_EQ(header[7], "Layout");
  std::set<std::string> seen;
  for (size_t r = 1; r < records->size(); ++r) {
    const base::CsvRecord& record = (*records)[r];
    ASSERT_EQ(record.size(), 12u);
    const std::string& name = record[1];
    seen.insert(name);
    auto it = listed.find(name);
    if (it == listed.end()) {
      ADD_FAILURE() << name << " is not in examples/README.md";
      continue;
    }
    EXPECT_EQ(record[2], it->second.category) << name;
    if (!it->second.layout.empty()) {
      EXPECT_EQ(record[7], it->second.layout) << name;
    }
  }
  EXPECT_EQ(seen, names);
}

}  // namespace
}  // namespace e2e
