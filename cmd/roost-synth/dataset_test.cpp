#include "synth/dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "synth/synth.h"
#include "ex7/image.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace synth {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(FormatSnr, OneDecimalNoNegativeZero) {
  const struct {
    double db;
    const char* text;
  } cases[] = {{0, "0.0"}, {-0.04, "0.0"}, {7, "7.0"}, {12.34, "12.3"}, {-3.26, "-3.3"}, {29.96, "30.0"}};
  for (const auto& c : cases) EXPECT_EQ(FormatSnr(c.db), c.text) << c.db;
}

TEST(WriteSet, WritesImagesAndLabels) {
  TempDir dir;
  const std::string folder = dir.Path("set/nested");
  const auto summary = WriteSet(folder, 203, 9, Options(), kClearSnrDb);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;

  const std::string csv = ReadWholeFile(folder + "/labels.csv");
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(csv.find('\r'), std::string::npos);
  EXPECT_EQ(csv.back(), '\n');
  const std::vector<std::string> rows = lines(csv.substr(3));
  ASSERT_EQ(rows.size(), 204u);
  EXPECT_EQ(rows[0], "Folder,Filename,Category,SNR");

  int64_t images = 0, clear = 0;
  for (std::size_t k = 0; k < kCategories; ++k) {
    images += summary->images[k];
    clear += summary->clear[k];
  }
  EXPECT_EQ(images, 203);
  EXPECT_GT(clear, 0);
  EXPECT_LT(clear, 203);

  for (uint64_t i : {0ull, 1ull, 199ull, 200ull, 202ull}) {
    const Sample s = Generate(9, i, Options());
    const std::string sub = i < 200 ? "survey-001" : "survey-002";
    char name[32];
    std::snprintf(name, sizeof name, "rec_%06llu.bmp", static_cast<unsigned long long>(i));
    EXPECT_EQ(rows[i + 1], sub + "," + name + "," + std::string(CategoryName(s.category)) + "," +
                               FormatSnr(s.snr_db));
    const auto image = ex7::Read(folder + "/" + sub + "/" + name);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    EXPECT_EQ(image->pixels, s.pixels);
  }
}

TEST(WriteSet, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  const std::string file = dir.WriteFile("plain", "x");
  const auto summary = WriteSet(file + "/sub", 1, 1, Options(), kClearSnrDb);
  ASSERT_FALSE(summary.has_value());
  EXPECT_EQ(summary.error().message.rfind("mkdir " + file + "/sub: ", 0), 0u) << summary.error().message;
}

TEST(Command, WritesASetAndRefusesBadOptions) {
  TempDir dir;
  const std::string out = dir.Path("out");
  auto r = testing_support::Run({ROOST_SYNTH_BIN, "-n", "4", "-seed", "3", "-o", out, "-mix", "Bat=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("  Bat            4 images"), std::string::npos) << r.err;
  const std::vector<std::string> rows = lines(ReadWholeFile(out + "/labels.csv"));
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i].find(",Bat,"), std::string::npos);

  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } bad[] = {
      {{"-o", out}, 2, "usage: roost-synth"},
      {{"-n", "3"}, 2, "usage: roost-synth"},
      {{"-n", "x", "-o", out}, 2,
       "invalid value \"x\" for flag -n: want a whole number from 0 to 10000000\nusage: roost-synth"},
      {{"-n", "-1", "-o", out}, 2,
       "invalid value \"-1\" for flag -n: want a whole number from 0 to 10000000\n"},
      {{"-n", "1", "-seed", "a", "-o", out}, 2,
       "invalid value \"a\" for flag -seed: want a whole number from 0 to 18446744073709551615\n"},
      {{"-n", "1", "-o", out, "-mix", "Cat=1"}, 2,
       "invalid value \"Cat=1\" for flag -mix: mix: unknown category \"Cat\", want LT, ST, Both, Bat or Non-bat\n"},
      {{"-n", "1", "-o", out, "-snr", "9,3"}, 2,
       "invalid value \"9,3\" for flag -snr: want MIN,MAX in dB within -20..60\n"},
      {{"-n", "1", "-o", out, "-clear", "high"}, 2,
       "invalid value \"high\" for flag -clear: want a number from -100 to 100\n"},
      {{"-n", "1", "-o", out, "-what", "1"}, 2, "flag provided but not defined: -what\n"},
      {{"-n", "1", "-o", out, "-world", "3"}, 2,
       "invalid value \"3\" for flag -world: want a whole number from 1 to 2\n"},
      {{"-n", "1", "-o", out, "-without", "rain,snow"}, 2,
       "invalid value \"rain,snow\" for flag -without: unknown family \"snow\", want one of insect-tone, insect-trill, "
       "click, rain, low-noise, electrical-tone, rustle, sweep-tone, crackle, pulsed-tone, fm-low, "
       "fm-high, cf-high, fm-steep, qcf-mid, fm-mid, gain-step, clipping, compression, heavy-tail, "
       "column-noise, background-shape\n"},
      {{"-n", "1", "-o", out, "-world", "1", "-only", "fm-mid", "-mix", "Bat=1"}, 1,
       "roost-synth: families: no other bat is left to draw \"Bat\" images\n"},
  };
  for (const auto& c : bad) {
    std::vector<std::string> argv = {ROOST_SYNTH_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    r = testing_support::Run(argv);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace synth
