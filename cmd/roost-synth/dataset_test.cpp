/*
 * Checks the synthetic recording sets from two sides: by calling the library's writers in-process,
 * and by running the command-line tool as a child process and reading its exit status and output.
 * Writer tests follow one path: write into a temporary folder, read labels.csv back, then match
 * rows and image files against what is expected. Pixel checks call Generate again with the same
 * seed, index and options, so they hold only while an image depends on nothing else. The tests
 * share no state; each makes its own folder where it needs one.
 */
#include "synth/dataset.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "synth/family.h"
#include "synth/synth.h"
#include "ex7/image.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace synth {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// Splits text at newlines and drops them. A final newline adds no empty entry, so a file of a
// header and 203 newline-ended rows gives 204 entries; empty text gives none.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The cases sit where rounding to one decimal is awkward: -0.04 rounds to zero and must lose its
// sign, and 29.96 carries into the whole part to give "30.0".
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
  // The count of 203 is chosen to pass the 200 images that go into one survey folder, so the last
  // three must land in survey-002.
  const auto summary = WriteSet(folder, 203, 9, Options(), kClearSnrDb);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;

  const std::string csv = ReadWholeFile(folder + "/labels.csv");
  // The labels start with the three-byte UTF-8 byte order mark. This has to stop the test on
  // failure, because the substr(3) below relies on those bytes being there to cut off; otherwise
  // the header comparison would see them.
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
  // Strict bounds on both sides show that the threshold really splits this set: a count that took
  // in every image, or none, would fail.
  EXPECT_GT(clear, 0);
  EXPECT_LT(clear, 203);

  // Samples the first two images, both sides of the folder change at 200, and the last one. Row 0
  // is the header, so image i is at rows[i + 1].
  for (uint64_t i : {0ull, 1ull, 199ull, 200ull, 202ull}) {
    const Sample s = Generate(9, i, Options());
    const std::string sub = i < 200 ? "survey-001" : "survey-002";
    char name[32];
    // The cast makes the argument match %llu on platforms where uint64_t is a different type, such
    // as unsigned long.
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
  // A plain file stands where a parent folder is needed, so making the subfolder fails whatever
  // rights the test runs with.
  const std::string file = dir.WriteFile("plain", "x");
  const auto summary = WriteSet(file + "/sub", 1, 1, Options(), kClearSnrDb);
  ASSERT_FALSE(summary.has_value());
  // rfind with position 0 matches only at the start, so this is a prefix test. The system's own
  // reason after the colon differs between platforms and is left out.
  EXPECT_EQ(summary.error().message.rfind("mkdir " + file + "/sub: ", 0), 0u) << summary.error().message;
}

TEST(Command, WritesASetAndRefusesBadOptions) {
  TempDir dir;
  const std::string out = dir.Path("out");
  auto r = testing_support::Run({ROOST_SYNTH_BIN, "-n", "4", "-seed", "3", "-o", out, "-mix", "Bat=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The summary goes to standard error, which leaves standard output empty.
  EXPECT_NE(r.err.find("  Bat            4 images"), std::string::npos) << r.err;
  const std::vector<std::string> rows = lines(ReadWholeFile(out + "/labels.csv"));
  ASSERT_EQ(rows.size(), 5u);
  // The commas on both sides make this match a whole field. The loop starts at 1 to pass over the
  // header.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i].find(",Bat,"), std::string::npos);

  // Status 2 goes with a command line refused while its flags are read: a missing or unknown flag,
  // or a bad value. Status 1 goes with values that each parse but are refused afterwards, such as
  // a ladder combined with nights. The pair "10,10.0" shows that levels are compared as numbers,
  // not as text. A negative count such as "-1" is taken as the value of -n, not as another flag.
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
      {{"-n", "1", "-o", out, "-world", "4"}, 2,
       "invalid value \"4\" for flag -world: want a whole number from 1 to 3\n"},
      {{"-n", "1", "-o", out, "-sites", "0"}, 2,
       "invalid value \"0\" for flag -sites: want a whole number from 1 to 10000\n"},
      {{"-n", "1", "-o", out, "-ladder", "10,x"}, 2,
       "invalid value \"10,x\" for flag -ladder: want levels in dB within -20..60, separated by commas\n"},
      {{"-n", "1", "-o", out, "-ladder", "10,70"}, 2,
       "invalid value \"10,70\" for flag -ladder: want levels in dB within -20..60, separated by commas\n"},
      {{"-n", "1", "-o", out, "-ladder", "10,"}, 2,
       "invalid value \"10,\" for flag -ladder: want levels in dB within -20..60, separated by commas\n"},
      {{"-n", "1", "-o", out, "-ladder", "10,10.0"}, 1, "roost-synth: ladder: level 10 given twice\n"},
      {{"-n", "1", "-o", out, "-ladder", "10", "-mix", "LT=1,Non-bat=1"}, 1,
       "roost-synth: ladder: a scene holds LT, ST or Both calls, not \"Non-bat\"\n"},
      {{"-n", "1", "-o", out, "-ladder", "10", "-nights", "2"}, 1,
       "roost-synth: -ladder writes level-DB/ folders; it takes no -sites or -nights\n"},
      {{"-list-families", "-n", "1"}, 2, "flag provided but not defined: -list-families\n"},
      {{"-n", "1", "-o", out, "-without", "rain,snow"}, 2,
       "invalid value \"rain,snow\" for flag -without: unknown family \"snow\", want one of insect-tone, insect-trill, "
       "click, rain, low-noise, electrical-tone, rustle, sweep-tone, crackle, pulsed-tone, fm-low, "
       "fm-high, cf-high, fm-steep, qcf-mid, fm-mid, gain-step, clipping, compression, heavy-tail, "
       "column-noise, background-shape\n"},
      {{"-n", "1", "-o", out, "-world", "1", "-only", "fm-mid", "-mix", "Bat=1"}, 1,
       "roost-synth: families: no other bat is left to draw \"Bat\" images\n"},
  };
  // Each message is matched as a prefix of standard error, so a case may give just the opening
  // words and ignore what is printed after them.
  for (const auto& c : bad) {
    std::vector<std::string> argv = {ROOST_SYNTH_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    r = testing_support::Run(argv);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
}

// A survey of sites and nights: equal runs of images, a site's nights one
// after the other; a count that does not divide leaves the runs a row apart.
TEST(WriteSet, LaysOutSitesAndNights) {
  // A zero for sites or nights acts as one. The expected folders fit image i going to folder i *
  // folders / count, rounded down: 5 images over 2 folders give 0, 0, 0, 1, 1, and 2 images over 4
  // folders give 0 and 2, which is why site2/night1 follows site1/night1.
  const struct {
    int64_t count, sites, nights;
    std::vector<std::string> folders;  // of every image, in order
  } cases[] = {
      {6, 3, 2, {"site1/night1", "site1/night2", "site2/night1", "site2/night2", "site3/night1", "site3/night2"}},
      {5, 2, 0, {"site1/night1", "site1/night1", "site1/night1", "site2/night1", "site2/night1"}},
      {3, 0, 2, {"site1/night1", "site1/night1", "site1/night2"}},
      {2, 2, 2, {"site1/night1", "site2/night1"}},  // fewer images than folders: some stay empty
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto summary = WriteSet(dir.Path("s"), c.count, 4, Options(), kClearSnrDb, {c.sites, c.nights});
    ASSERT_TRUE(summary.has_value()) << summary.error().message;
    const std::vector<std::string> rows = lines(ReadWholeFile(dir.Path("s/labels.csv")));
    ASSERT_EQ(rows.size(), c.folders.size() + 1);
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
      char name[32];
      // Numbering runs on through the whole set and does not restart in each folder.
      std::snprintf(name, sizeof name, "rec_%06zu.bmp", i);
      EXPECT_EQ(rows[i + 1].rfind(c.folders[i] + "," + name + ",", 0), 0u) << rows[i + 1];
      EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path("s/" + c.folders[i] + "/" + name))) << name;
    }
  }
}

// Every scene at every level, in scene order; the same category for a
// scene's levels and the same Level text for a level's scenes.
TEST(WriteLadder, WritesEachSceneAtEachLevel) {
  TempDir dir;
  Options options;
  options.world = 3;
  options.mix = *ParseMix("LT=1,ST=1,Both=1");
  // The levels are deliberately unsorted, with a fraction, a negative and the upper limit of 60,
  // so the rows must keep the order given.
  const std::vector<double> levels = {0, 12.5, 60, -5};
  const auto summary = WriteLadder(dir.Path("l"), 4, 6, options, levels, kClearSnrDb);
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  const std::vector<std::string> rows = lines(ReadWholeFile(dir.Path("l/labels.csv")).substr(3));
  // Four scenes at four levels make 16 rows, plus the header.
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0], "Folder,Filename,Category,SNR,Scene,Level");
  const char* texts[] = {"0", "12.5", "60", "-5"};
  for (int scene = 0; scene < 4; ++scene) {
    std::string category;
    for (int k = 0; k < 4; ++k) {
      std::vector<std::string> fields;
      // Rows are grouped by scene, then level: scene 2 at level index 1 is row 1 + 2 * 4 + 1 = 10.
      std::istringstream row(rows[1 + scene * 4 + k]);
      for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
      // Splitting with getline yields no field after a trailing comma, so a row with an empty
      // Level would count five and fail here.
      ASSERT_EQ(fields.size(), 6u);
      char name[32];
      std::snprintf(name, sizeof name, "scene_%06d.bmp", scene);
      EXPECT_EQ(fields[0], std::string("level-") + texts[k]);
      EXPECT_EQ(fields[1], name);
      // The scene's first level sets the category that its other levels must repeat.
      if (k == 0) category = fields[2];
      EXPECT_EQ(fields[2], category);
      EXPECT_NE(category, "Bat");
      EXPECT_NE(category, "Non-bat");
      EXPECT_EQ(fields[4], std::to_string(scene));
      EXPECT_EQ(fields[5], texts[k]);
      // The expected image must come from the options LadderScenes returns, with the level set on
      // top. The result is dereferenced unchecked, so the options above must be ones a ladder
      // accepts.
      Options at = *LadderScenes(options);
      at.level = levels[k];
      EXPECT_EQ(fields[3], FormatSnr(Generate(6, scene, at).snr_db));
      const auto image = ex7::Read(dir.Path("l/" + fields[0] + "/" + name));
      ASSERT_TRUE(image.has_value()) << image.error().message;
      EXPECT_EQ(image->pixels, Generate(6, scene, at).pixels);
    }
  }
}

// Unlike FormatSnr, no decimals are padded: 40 stays "40". Negative zero must read "0", as this
// text also names the level folders.
TEST(FormatLevel, ShortestTextThatReadsBack) {
  const struct {
    double db;
    const char* text;
  } cases[] = {{0, "0"}, {-0.0, "0"}, {40, "40"}, {2.5, "2.5"}, {-5, "-5"}, {0.1, "0.1"}};
  for (const auto& c : cases) EXPECT_EQ(FormatLevel(c.db), c.text) << c.db;
}

// What is planted at an output's name is replaced, never followed: the
// file it points to keeps its bytes, and the name holds the new image.
TEST(Command, PlantedNamesAreReplacedNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "links and FIFOs need a real Windows machine, not Wine";
#else
  // With -n 3 the images are numbered 0 to 2, and each name must be one the run really writes. For
  // two sites, images 0 and 1 go to site1 and image 2 to site2. The FIFO case matters because
  // opening one for writing normally blocks until a reader appears, so a tool that opened it would
  // hang.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string name;  // below the output folder
    bool fifo;
  } cases[] = {
      {"a link at an image", {}, "survey-001/rec_000001.bmp", false},
      {"a link at a site's image", {"-sites", "2", "-nights", "1"}, "site2/night1/rec_000002.bmp", false},
      {"a link at a ladder's image", {"-ladder", "10,40"}, "level-40/scene_000000.bmp", false},
      {"a link at the labels", {}, "labels.csv", false},
      {"a fifo at an image", {}, "survey-001/rec_000000.bmp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string precious = dir.WriteFile("precious", "keep me");
    const std::string out = dir.Path("out");
    const std::string planted = out + "/" + c.name;
    // The output folders exist before the run, since something has to be planted in them; the tool
    // must accept that.
    std::filesystem::create_directories(std::filesystem::path(planted).parent_path());
    if (c.fifo) {
      ASSERT_EQ(mkfifo(planted.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(symlink(precious.c_str(), planted.c_str()), 0);
    }
    std::vector<std::string> argv = {ROOST_SYNTH_BIN, "-n", "3", "-seed", "2", "-o", out};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = testing_support::Run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadWholeFile(precious), "keep me");
    // symlink_status looks at the name itself. A plain status would follow a link left in place to
    // the precious file and pass wrongly.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(planted))) << planted;
    if (c.name.ends_with(".bmp")) {
      EXPECT_TRUE(ex7::Read(planted).has_value());
    } else {
      // Three images and the header. The labels case adds no ladder flag, so there is one row per
      // image.
      EXPECT_EQ(lines(ReadWholeFile(planted)).size(), 4u);
    }
    // Nothing ending in .tmp may remain anywhere below the output folder after a successful run.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }
#endif
}

// Every family once, with its group and the first world that draws it, as
// the measurement scripts read them.
TEST(Command, ListsTheFamilies) {
  const auto r = testing_support::Run({ROOST_SYNTH_BIN, "-list-families"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> rows = lines(r.out);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFamilies));
  // Row order must follow the numeric order of Family, since the row index is cast straight to it.
  for (int i = 0; i < kFamilies; ++i) {
    const auto family = static_cast<Family>(i);
    EXPECT_EQ(rows[i], std::string(FamilyName(family)) + " " + std::string(GroupName(GroupOf(family))) + " " +
                           std::to_string(FirstWorld(family)));
  }
  // The loop takes its expected text from the library's own functions, so a changed table could
  // shift both sides together. These fixed rows pin names, groups, worlds and positions; index 21
  // needs at least 22 families.
  EXPECT_EQ(rows[0], "insect-tone noise 1");
  EXPECT_EQ(rows[6], "rustle noise 2");
  EXPECT_EQ(rows[10], "fm-low other-bat 1");
  EXPECT_EQ(rows[13], "fm-steep other-bat 2");
  EXPECT_EQ(rows[21], "background-shape detector 2");
}

}  // namespace
}  // namespace synth
