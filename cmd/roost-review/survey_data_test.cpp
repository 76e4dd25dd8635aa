// What the report says beyond the lines: the table's date, and each model of
// the Model column with its thresholds when the default or -weights is it.
#include "cmd/roost-review/survey_data.h"

#include "base/number.h"
#include "tests/support/results_table.h"
#include "default_model/weights.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"
#include "tests/support/weights_file.h"

namespace review {
namespace {

using testing_support::Classified;
using testing_support::NotRead;

// Builds one expected threshold entry with the same number formatting as SurveyData, so the test
// holds whatever values the default model carries.
std::string pair(const nn::Meta& meta, const std::string& output) {
  const auto& t = meta.Thresholds.at(output);
  return "[\"" + output + "\",\"" + base::FormatShortest(t[0]) + "\",\"" +
         base::FormatShortest(t[1]) + "\"]";
}

TEST(SurveyData, NamesEachModelInTableOrderWithTheThresholdsItKnows) {
  auto model = nn::Load(default_model::Weights());
  ASSERT_TRUE(model) << model.error().message;
  const nn::Meta builtin = model->meta();
  nn::Weights local = model->weights();
  local.meta.Version = "local-1";
  // Both values are exact in binary, so their shortest texts are 0.125 and 0.75 and can be written
  // out below. The other outputs keep the default's thresholds, and the new version keeps the two
  // models apart.
  local.meta.Thresholds["ST"] = {0.125f, 0.75f};
  testing_support::TempDir dir;
  const std::string weights = dir.WriteFile("local.weights", testing_support::WeightsFileFor(local));

  auto known = KnownModels(weights);
  ASSERT_TRUE(known) << known.error().message;
  // local-1 stands on the first and last lines, so it must be listed once, first, with 2 lines.
  // The line that was not read names a model too and counts for it; other-3 is in neither header,
  // so its thresholds are null.
  const results::Table table = testing_support::TableOf({
      Classified("", "a.bmp", "LT", "Yes", "No", "0.9", "0.1", "w64", "Yes", "0.9", "local-1"),
      NotRead("", "b.bmp", "bad", "other-3"),
      Classified("", "c.bmp", "LT", "Yes", "No", "0.9", "0.1", "w64", "Yes", "0.9", builtin.Version),
      Classified("", "d.bmp", "LT", "Yes", "No", "0.9", "0.1", "w64", "Yes", "0.9", "local-1"),
  });
  EXPECT_EQ(SurveyData(table, 1767139200, *known),
            "{\"tableTime\":1767139200,\"models\":["
            "{\"version\":\"local-1\",\"lines\":2,\"thresholds\":[" +
                pair(local.meta, "LT") + ",[\"ST\",\"0.125\",\"0.75\"]," + pair(local.meta, "Bat") +
                "]},"
                "{\"version\":\"other-3\",\"lines\":1,\"thresholds\":null},"
                "{\"version\":\"" + builtin.Version + "\",\"lines\":1,\"thresholds\":[" +
                pair(builtin, "LT") + "," + pair(builtin, "ST") + "," + pair(builtin, "Bat") + "]}]}");
  // Without lines there are no models, even though two are known, and the time -1 becomes null.
  EXPECT_EQ(SurveyData(testing_support::TableOf({}), -1, *known), "{\"tableTime\":null,\"models\":[]}");

  // The default loads as before, so the failure comes from the missing file, and the message must
  // name its path.
  auto missing = KnownModels(dir.Path("none.weights"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(dir.Path("none.weights")), std::string::npos)
      << missing.error().message;
}

}  // namespace
}  // namespace review
