// Starting from a weights file (-init) and fitting the thresholds
// (-thresholds fit).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/fs.h"
#include "cmd/roost-train/command.h"
#include "train/evaluate.h"
#include "train/network.h"
#include "nn/meta_json.h"
#include "nn/model.h"
#include "tests/support/bmp_file.h"
#include "tests/support/temp_dir.h"

namespace train {
namespace {

constexpr char kTemplate[] =
    R"({"version":"tiny","scale":32,"bins":63,)"
    R"("convs":[{"In":1,"Out":4,"PoolT":2,"PoolF":2}],"hidden":8,"outputs":["LT","ST","Bat"],)"
    R"("thresholds":{"LT":[0.4,0.9],"ST":[0.05,0.6],"Bat":[0.3,0.95]}})";

// Inverse of the sigmoid, for p strictly between 0 and 1: logit(0.05) = ln(0.05 / 0.95), about
// -2.944.
double logit(double p) { return std::log(p / (1 - p)); }

nn::Model load(const std::string& path) {
  auto bytes = base::ReadFile(path);
  EXPECT_TRUE(bytes.has_value());
  auto m = nn::Load(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()),
                                              bytes->size()));
  EXPECT_TRUE(m.has_value()) << m.error().message;
  return std::move(*m);
}

// Checks the fit on the network directly, without a training run: one image's ST logit is
// measured, the output layer is fitted, and the logit is measured again.
TEST(FitOutput, MovesTheChosenLevelsOntoTheFixedOnes) {
  auto meta = nn::ParseMeta(kTemplate);
  ASSERT_TRUE(meta.has_value());
  auto shape = ShapeOf(*meta);
  ASSERT_TRUE(shape.has_value());
  // The fixed seed gives the same starting parameters on each run of the test.
  std::vector<float> params = HeInit(*shape, 5);
  std::vector<uint8_t> pixels(30 * 63);
  // A fixed pattern of values from 0 to 60 over 30 steps of 63 bins; pixel 2, for example, is 74 %
  // 61 = 13.
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = static_cast<uint8_t>(i * 37 % 61);
  // Gives the logit of output 1, ST, before the sigmoid. The parameters are an argument so that
  // the same image can be measured before and after the fit.
  auto z = [&](const std::vector<float>& p) {
    Trace<float> tr;
    Forward<float>(*shape, p, Scaled<float>(*shape, pixels), 30, &tr);
    return static_cast<double>(tr.logits[1]);
  };
  // Has to be taken before FitOutput, which changes params in place.
  const double before = z(params);
  // The image sits at the chosen "no" level of ST; it must land on the fixed one.
  const float no = static_cast<float>(1 / (1 + std::exp(-before)));
  // The "yes" level lies 2 above "no" in logits. The fixed levels 0.05 and 0.6 are about -2.944
  // and 0.405, so the fit has to stretch a gap of 2 to about 3.35 as well as move it.
  const float yes = static_cast<float>(1 / (1 + std::exp(-(before + 2))));
  FitOutput(*shape, 1, {no, yes}, {0.05f, 0.6f}, &params);
  // The expected logit is about -2.944. The tolerance leaves room for rounding, as the levels and
  // parameters are single precision.
  EXPECT_NEAR(z(params), logit(0.05), 1e-3);
}

TEST(Main, InitWithoutEpochsFitsTheThresholdsAndKeepsTheHeader) {
  testing_support::TempDir dir;
  std::string csv = "Folder,Filename,Category\n";
  const char* const categories[] = {"LT", "ST", "Both", "Bat", "Non-bat"};
  for (int n = 0; n < 20; n++) {
    std::string name = "i";
    name += std::to_string(n);
    name += ".bmp";
    const std::string c = categories[n % 5];
    // A weak background of 0 to 22 differs from image to image, and each call is a bright band of
    // j that comes and goes with s. Both has the LT and ST bands, and Non-bat keeps the background
    // alone.
    dir.WriteFile(name, testing_support::MakeEx7(40, "w64", [&](int64_t s, int j) {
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
                  "4", "-val", "0.5", "-threads", "2"}),
            0);
  // No epochs are run, so the fit is the only step that can make this file's weights differ from
  // the first one's.
  ASSERT_EQ(Main({"-labels", labels, "-o", fitted, "-template", tmpl, "-init", first,
                  "-epochs", "0", "-val", "0.5", "-thresholds", "fit", "-threads", "2"}),
            0);
  const nn::Model first_model = load(first), fitted_model = load(fitted);
  const nn::Weights &a = first_model.weights(), &b = fitted_model.weights();
  EXPECT_EQ(b.meta.Thresholds, a.meta.Thresholds);  // the template's
  EXPECT_EQ(b.convs[0].w, a.convs[0].w);            // only the output layer changes
  EXPECT_EQ(b.dw, a.dw);
  // The output weights must have moved; otherwise the equalities above would also hold for a fit
  // that did nothing.
  EXPECT_NE(b.hw, a.hw);
  // A "no" level from the visible calls needs to know how visible they are.
  EXPECT_EQ(Main({"-labels", labels, "-o", dir.Path("snr.weights"), "-template", tmpl, "-init",
                  first, "-epochs", "0", "-val", "0.5", "-thresholds", "fit", "-no-min-snr", "6",
                  "-threads", "2"}),
            1);

  // -init wants a network of the template's shape.
  const std::string other = dir.WriteFile(
      "o.json", R"({"version":"o","scale":32,"bins":63,"convs":[{"In":1,"Out":2,"PoolT":2,"PoolF":2}],)"
                R"("hidden":8,"outputs":["LT","ST","Bat"]})");
  // Only the convolution's output count, 2 against 4, sets this shape apart from the first
  // model's.
  EXPECT_EQ(Main({"-labels", labels, "-o", dir.Path("x.weights"), "-template", other, "-init",
                  first, "-epochs", "0"}),
            1);
}

}  // namespace
}  // namespace train
