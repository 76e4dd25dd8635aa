// roost-train's command line in process: usage errors, run failures, and
// the weights files it writes.
#include "cmd/roost-train/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/fs.h"
#include "ex7/image.h"
#include "nn/model.h"
#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_set.h"

namespace train {
namespace {

using testing_support::kTinyTemplate;
using testing_support::WriteTinySet;

// The adjacent raw strings join into one JSON object. It carries thresholds of its own, unlike the
// template of the first test, so later runs can be checked for keeping them.
constexpr char kTemplate[] =
    R"({"version":"tiny","scale":32,"bins":63,)"
    R"("convs":[{"In":1,"Out":4,"PoolT":2,"PoolF":2}],"hidden":8,"outputs":["LT","ST","Bat"],)"
    R"("thresholds":{"LT":[0.4,0.9],"ST":[0.05,0.6],"Bat":[0.3,0.95]}})";

// Reads a weights file back into a model. The checks are EXPECT because gtest's ASSERT macros
// return without a value and so need a function returning void.
nn::Model load(const std::string& path) {
  auto bytes = base::ReadFile(path);
  EXPECT_TRUE(bytes.has_value());
  auto m = nn::Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()),
                                              bytes->size()));
  EXPECT_TRUE(m.has_value()) << m.error().message;
  return std::move(*m);
}

TEST(Main, WritesAWeightsFileThatLoadsAndClassifies) {
  testing_support::TempDir dir;
  const std::string labels = WriteTinySet(dir);
  const std::string tmpl = dir.WriteFile("tiny.json", kTinyTemplate);
  const std::string out = dir.Path("out.weights");
  ASSERT_EQ(Main({"-labels", labels, "-o", out, "-template", tmpl, "-epochs", "12", "-batch", "8",
                  "-lr", "0.02", "-crop", "32", "-val", "0.25", "-threads", "2",
                  "-version", "tiny-trained", "-world", "0",
                  // about the file, not about beating a random start
                  "-gate", "off"}),
            0);
  // The file is parsed from its bytes on disk, so the checks below cover what was written and not
  // what the run held in memory.
  auto bytes = base::ReadFile(out);
  ASSERT_TRUE(bytes.has_value());
  auto model = nn::Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()),
                                                  bytes->size()));
  ASSERT_TRUE(model.has_value()) << model.error().message;
  EXPECT_EQ(model->meta().Version, "tiny-trained");
  EXPECT_EQ(model->meta().Thresholds.size(), 3u);  // chosen: the template has none

  auto image = ex7::Read(dir.Path("img,0.bmp"));  // an LT image
  ASSERT_TRUE(image.has_value());
  // The network takes normalised pixels, so the decoded bytes go through Normalise with the same
  // step count that Forward is given.
  auto p = model->Forward(ex7::Normalise(image->steps, image->pixels), image->steps);
  ASSERT_TRUE(p.has_value());
  ASSERT_EQ(p->size(), 3u);
  // Twelve epochs on a tiny set promise no particular answer, so only the range is checked. NaN
  // fails too, since both comparisons with it are false.
  for (float v : *p) EXPECT_TRUE(v >= 0 && v <= 1);
}

TEST(Main, UsageErrors) {
  // Each row holds one mistake: a required flag missing, a stray argument, a value that is no
  // number, out of range or not a known word, or an unknown flag. The test creates no x.csv; a
  // missing labels file gives 1 in RunFailures, so a 2 here shows the arguments were rejected
  // first.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-labels", "x.csv"},
      {"-labels", "x.csv", "-o", "y", "extra"},
      {"-labels", "x.csv", "-o", "y", "-epochs", "ten"},
      {"-labels", "x.csv", "-o", "y", "-val", "1.5"},
      {"-labels", "x.csv", "-o", "y", "-shrink", "1.5"},
      {"-labels", "x.csv", "-o", "y", "-shrink", "-0.25"},
      {"-labels", "x.csv", "-o", "y", "-thresholds", "maybe"},
      {"-nope", "1"},
  };
  for (const auto& args : cases) EXPECT_EQ(Main(args), 2) << ::testing::PrintToString(args);
  // Help counts as success even though the required -labels and -o are absent.
  EXPECT_EQ(Main({"-h"}), 0);
}

TEST(Main, RunFailures) {
  testing_support::TempDir dir;
  const std::string bad_template = dir.WriteFile("t.json", R"({"bins":64,"hidden":2,"outputs":["LT"]})");
  EXPECT_EQ(Main({"-labels", dir.Path("none.csv"), "-o", dir.Path("o.weights")}), 1);
  EXPECT_EQ(Main({"-labels", dir.Path("none.csv"), "-o", dir.Path("o.weights"), "-template",
                  bad_template}),
            1);
  // The labels file itself is well formed, with an empty folder, so this run gets past it and
  // fails on the image that does not exist.
  const std::string labels = dir.WriteFile("l.csv", "Folder,Filename,Category\n,missing.bmp,LT\n");
  EXPECT_EQ(Main({"-labels", labels, "-o", dir.Path("o.weights")}), 1);
  // The three failed runs share this output path, and none of them may leave anything in it.
  EXPECT_TRUE(testing_support::ReadWholeFile(dir.Path("o.weights")).empty());
}

// The order of the runs matters: the first one trains the model that the later ones start from
// with -init or are compared with byte for byte.
TEST(Main, InitWithoutEpochsFitsTheThresholdsAndKeepsTheHeader) {
  testing_support::TempDir dir;
  std::string csv = "Folder,Filename,Category\n";
  const char* const categories[] = {"LT", "ST", "Both", "Bat", "Non-bat"};
  // Twenty images take the five categories in turn, four of each: i0 is LT, and i7 is Both because
  // 7 % 5 is 2.
  for (int n = 0; n < 20; n++) {
    std::string name = "i";
    name += std::to_string(n);
    name += ".bmp";
    const std::string c = categories[n % 5];
    dir.WriteFile(name, testing_support::MakeEx7(40, "w64", [&](int64_t s, int j) {
      // The background stays within 0 to 22 and varies with n, so the images differ. Each kind of
      // call then overwrites its own band of j in a repeating pattern of steps. For i0 at s = 0, j
      // = 18 the background is 126 % 23 = 11, and the LT call replaces it with 200. Both gets two
      // bands and Non-bat none.
      uint8_t v = static_cast<uint8_t>((s * 13 + j * 7 + n) % 23);
      if ((c == "LT" || c == "Both") && j >= 18 && j <= 22 && s % 12 < 5) v = 200;
      if ((c == "ST" || c == "Both") && j >= 40 && j <= 44 && s % 8 < 2) v = 190;
      if (c == "Bat" && j >= 4 && j <= 8 && s % 10 < 3) v = 180;
      return v;
    }));
    csv += "," + name + "," + c + "\n";
  }
  const std::string labels = dir.WriteFile("labels.csv", csv);
  const std::string tmpl = dir.WriteFile("t.json", kTemplate);
  const std::string first = dir.Path("first.weights"), fitted = dir.Path("fitted.weights");
  ASSERT_EQ(Main({"-labels", labels, "-o", first, "-template", tmpl, "-epochs", "2", "-batch",
                  "4", "-val", "0.5", "-threads", "2", "-world", "0", "-patience", "0",
                  "-gate", "off"}),
            0);
  // With no epochs the weights of the first file go to the threshold fit untrained, so any
  // difference between the two files comes from the fit.
  ASSERT_EQ(Main({"-labels", labels, "-o", fitted, "-template", tmpl, "-init", first,
                  "-epochs", "0", "-val", "0.5", "-thresholds", "fit", "-threads", "2", "-world", "0"}),
            0);
  const nn::Model first_model = load(first), fitted_model = load(fitted);
  const nn::Weights &a = first_model.weights(), &b = fitted_model.weights();
  EXPECT_EQ(b.meta.Thresholds, a.meta.Thresholds);  // the template's
  EXPECT_EQ(b.convs[0].w, a.convs[0].w);            // only the output layer changes
  EXPECT_EQ(b.dw, a.dw);
  // Without this check a fit that did nothing would pass the equalities above.
  EXPECT_NE(b.hw, a.hw);

  // Fresh weights have no start to shrink toward: -shrink changes nothing.
  const std::string fresh = dir.Path("fresh.weights");
  // These are the first run's settings plus -shrink 0. The comparison below takes in the header as
  // well, so -version has to match the version the first file carries.
  ASSERT_EQ(Main({"-labels", labels, "-o", fresh, "-template", tmpl, "-epochs", "2", "-batch",
                  "4", "-val", "0.5", "-threads", "2", "-world", "0", "-patience", "0",
                  "-gate", "off", "-version", "first", "-shrink", "0"}),
            0);
  EXPECT_EQ(testing_support::ReadWholeFile(fresh), testing_support::ReadWholeFile(first));
  // From a model, a shrink to nothing is the start again: nothing learned.
  EXPECT_EQ(Main({"-labels", labels, "-o", dir.Path("none.weights"), "-template", tmpl, "-init",
                  first, "-epochs", "2", "-batch", "4", "-val", "0.5", "-threads", "2",
                  "-world", "0", "-patience", "0", "-thresholds", "keep", "-shrink", "0"}),
            4);
  // Status 4 goes with no file at all, not even a copy of the starting model.
  EXPECT_FALSE(base::Stat(dir.Path("none.weights")).has_value());
  // Without the pull toward the start (rounds of training the default
  // model) nothing is shrunk unless asked.
  const std::vector<std::string> unpulled = {"-labels", labels, "-template", tmpl, "-init", first,
                                             "-epochs", "2", "-batch", "4", "-val", "0.5",
                                             "-threads", "2", "-world", "0", "-patience", "0",
                                             "-thresholds", "keep", "-anchor", "0", "-gate", "off",
                                             "-version", "u"};
  // Runs the shared arguments followed by the extra ones and returns the bytes of the file
  // written. The list is taken by value because it is extended here. The fixed -version keeps the
  // headers alike, so files under different names can be compared whole.
  auto train_unpulled = [&](const std::string& name, std::vector<std::string> extra) {
    extra.insert(extra.begin(), unpulled.begin(), unpulled.end());
    extra.insert(extra.end(), {"-o", dir.Path(name)});
    EXPECT_EQ(Main(extra), 0) << name;
    return testing_support::ReadWholeFile(dir.Path(name));
  };
  const std::string as_is = train_unpulled("as_is.weights", {});
  // A factor of 1 keeps all that was learned, so it must match the run without the flag. The 0.5
  // run below must differ, which shows that the flag takes effect at all.
  EXPECT_EQ(as_is, train_unpulled("unshrunk.weights", {"-shrink", "1"}));
  EXPECT_NE(as_is, train_unpulled("halved.weights", {"-shrink", "0.5"}));
  // A "no" level from the visible calls needs to know how visible they are.
  EXPECT_EQ(Main({"-labels", labels, "-o", dir.Path("snr.weights"), "-template", tmpl, "-init",
                  first, "-epochs", "0", "-val", "0.5", "-thresholds", "fit", "-no-min-snr", "6",
                  "-threads", "2"}),
            1);

  // -init wants a network of the template's shape.
  const std::string other = dir.WriteFile(
      "o.json", R"({"version":"o","scale":32,"bins":63,"convs":[{"In":1,"Out":2,"PoolT":2,"PoolF":2}],)"
                R"("hidden":8,"outputs":["LT","ST","Bat"]})");
  // The convolution has 2 outputs here and 4 in the first model, while scale, bins, hidden units
  // and outputs agree, so the layer shape alone has to be enough for a refusal.
  EXPECT_EQ(Main({"-labels", labels, "-o", dir.Path("x.weights"), "-template", other, "-init",
                  first, "-epochs", "0"}),
            1);
}

}  // namespace
}  // namespace train
