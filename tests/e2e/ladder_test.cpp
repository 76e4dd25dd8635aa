// The compiled-in model on a loudness ladder: a clear call keeps its
// category as it gets louder, up to the ceiling, with the side lobes,
// smear and harmonics of a loud call (roost-synth -ladder, world 3). The
// model before the rounds of loud calls got 17 of the first eleven scenes'
// 55 images wrong, all at 50-60 dB; the model of rounds 1-8 lost scene 11,
// an LT pass, at 50 and 60 dB. About 1 % of scenes still get worse as they
// get louder (docs/model.md); none of these twenty does.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/csv_reader.h"
#include "tests/e2e/e2e.h"

namespace e2e {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Rows of a CSV file by the values of two columns joined with "/".
std::map<std::string, base::CsvRecord> rowsByName(const std::string& path, std::vector<std::string>* header) {
  auto records = base::ParseCsv(ReadWholeFile(path));
  EXPECT_TRUE(records.has_value()) << path;
  std::map<std::string, base::CsvRecord> out;
  if (!records || records->empty()) return out;
  *header = records->front();
  if (!header->empty() && header->front().starts_with("\xEF\xBB\xBF")) header->front().erase(0, 3);
  for (std::size_t r = 1; r < records->size(); ++r) out[(*records)[r][0] + "/" + (*records)[r][1]] = (*records)[r];
  return out;
}

int column(const std::vector<std::string>& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return static_cast<int>(i);
  ADD_FAILURE() << "no column " << name;
  return 0;
}

TEST(LadderTest, ClearCallsKeepTheirCategoryAsTheyGetLouder) {
  SKIP_UNDER_WINE("roost-synth runs from the Linux build");
  TempDir dir;
  const std::string ladder = dir.Path("ladder");
  const auto synth = RunBinary({ROOST_SYNTH_BINARY, "-n", "20", "-seed", "77", "-ladder", "20,30,40,50,60",
                                "-o", ladder});
  ASSERT_EQ(synth.status, 0) << synth.err;
  const auto run = Roost({"-o", dir.Path("results.csv"), ladder});
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> labels_header, results_header;
  const auto labels = rowsByName(ladder + "/labels.csv", &labels_header);
  const auto results = rowsByName(dir.Path("results.csv"), &results_header);
  ASSERT_EQ(labels.size(), 100u);
  ASSERT_EQ(results.size(), labels.size());
  const int label = column(labels_header, "Category"), scene = column(labels_header, "Scene");
  const int level = column(labels_header, "Level"), category = column(results_header, "Category");
  std::set<std::string> kinds;
  for (const auto& [name, row] : labels) {
    kinds.insert(row[label]);
    const auto found = results.find(name);
    ASSERT_NE(found, results.end()) << name;
    EXPECT_EQ(found->second[category], row[label]) << "scene " << row[scene] << " at " << row[level] << " dB";
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"LT", "ST", "Both"}));
}

}  // namespace
}  // namespace e2e
