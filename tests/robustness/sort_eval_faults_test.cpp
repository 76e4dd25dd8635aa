// roost-eval and roost-sort on crafted inputs: weights that are not finite,
// labels that would mislead a measure, a table too big to hold, a loudness
// ladder, and hard-example mining on a small pool. Each run has a
// time limit, so a hang fails the test instead of stalling the suite.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "nn/model.h"
#include "tests/robustness/robustness.h"
#include "tests/support/weights_file.h"

namespace robustness {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadWholeFile;
using testing_support::TempDir;

constexpr char kFinite[] = "; only a model whose weights are finite numbers can be measured\n";

// No layers and no hidden units: the outputs are the logistic of hb, the
// same for every image (with the default thresholds 0.25 and 0.75: LT
// "Possible", ST "No", Bat "Possible", so the category is "Possible LT").
nn::Weights tinyModel(std::array<float, 3> hb = {0.405f, -2.197f, 0}) {
  nn::Weights model;
  model.meta.Version = "tiny";
  model.meta.Scale = 32;
  model.meta.Bins = 63;
  model.meta.Outputs = {"LT", "ST", "Bat"};
  for (const char* name : {"LT", "ST", "Bat"}) model.meta.Thresholds[name] = {0.25f, 0.75f};
  model.hb.assign(hb.begin(), hb.end());
  model.feat = 63;
  return model;
}

std::string image(int seed) {
  return testing_support::MakeEx7(8, "w64", [seed](int64_t step, int bin) {
    return static_cast<uint8_t>(step * 20 + bin + seed);
  });
}

class SortEvalFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    weights_ = dir_.WriteFile("tiny.weights", testing_support::WeightsFileFor(tinyModel()));
    for (const char* name : {"a", "b", "c", "d"}) dir_.WriteFile(std::string("t/") + name + ".bmp", image(name[0]));
  }

  Measured eval(const std::vector<std::string>& args, long address_space_mib = 0) {
    std::vector<std::string> argv = {ROOST_EVAL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunMeasured(argv, {.timeout_seconds = 60, .address_space_mib = address_space_mib});
  }

  std::string labels(const std::string& name, const std::string& rows) {
    return dir_.WriteFile("t/" + name, "Folder,Filename,Category,SNR\n" + rows);
  }

  TempDir dir_;
  std::string weights_;
};

// A NaN weight or a scale of 0 makes every probability NaN, which once hung
// the AUC for ever; now the model is refused by name.
TEST_F(SortEvalFaults, EvalRefusesAModelWhoseWeightsAreNotFinite) {
  nn::Weights nan_bias = tinyModel({NAN, 0, 0});
  nn::Weights zero_scale = tinyModel();
  zero_scale.meta.Scale = 0;
  nn::Weights inf_bias = tinyModel({0, 0, INFINITY});
  const std::string table = labels("l.csv", ",a.bmp,LT,20\n,b.bmp,Non-bat,20\n");
  struct Case {
    std::string name;
    nn::Weights weights;
    bool as_baseline;
    std::string what;
  };
  const Case cases[] = {
      {"nan", nan_bias, false, "output bias[0] is NaN"},
      {"zero-scale", zero_scale, false, "the scale is 0"},
      {"inf", inf_bias, false, "output bias[2] is +Inf"},
      {"nan-baseline", nan_bias, true, "output bias[0] is NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.WriteFile(c.name + ".weights", testing_support::WeightsFileFor(c.weights));
    std::vector<std::string> args = {"-weights", path, "-labels", table, "-threads", "2"};
    if (c.as_baseline) args = {"-weights", weights_, "-baseline", path, "-labels", table, "-threads", "2"};
    const Measured m = eval(args);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.err, "roost-eval: " + path + ": " + c.what + kFinite);
    EXPECT_EQ(m.out, "");
  }
}

// Labels that once passed for images: a misspelt category counted as wrong,
// a second header taken for an image, one image counted twice.
TEST_F(SortEvalFaults, EvalSkipsUnknownCategoriesAndRefusesJoinedOrRepeatedRows) {
  struct Case {
    std::string name, rows;
    int status;
    std::string err;    // "@" stands for the labels file
    std::string first;  // the report's first lines
  };
  const std::string skipped = "skipped 1 rows: 0 with a \"Possible\" category, 1 with another category";
  const Case cases[] = {
      {"misspelt category", ",a.bmp,Non-Bat,20\n,b.bmp,LT,20\n", 0, "roost-eval: " + skipped + "\n",
       "model tiny, 1 images, 1 clear (SNR >= 12.0 dB)\n" + skipped + "\n"},
      {"two tables joined", ",a.bmp,LT,20\n\xEF\xBB\xBF" "Folder,Filename,Category,SNR\n,b.bmp,LT,20\n", 1,
       "roost-eval: @: line 2 repeats the header; two tables joined end to end? Keep one header line\n", ""},
      {"joined with columns moved", ",a.bmp,LT,20\nSNR,Category,Folder,Filename\n", 1,
       "roost-eval: @: line 2 repeats the header; two tables joined end to end? Keep one header line\n", ""},
      {"an image twice", ",a.bmp,LT,20\nx,b.bmp,LT,20\n,a.bmp,ST,20\n", 1,
       "roost-eval: @: lines 1 and 3 both name the image a.bmp; keep one\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("t/x/b.bmp", image(9));
    const std::string table = labels("l.csv", c.rows);
    const Measured m = eval({"-weights", weights_, "-labels", table, "-threads", "2"});
    EXPECT_EQ(m.status, c.status);
    std::string err = c.err;
    if (size_t at = err.find('@'); at != std::string::npos) err.replace(at, 1, table);
    EXPECT_EQ(m.err, err);
    EXPECT_EQ(m.out.substr(0, c.first.size()), c.first);
  }
}

// A table that fits the size bound but not the memory (1 GiB under a cap of
// 512 MiB on the address space): one line that names it, nothing written.
// (crafted_tables_test.cpp holds the tables that are no regular file.)
TEST_F(SortEvalFaults, ATableLargerThanTheMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space cap does not mix with sanitizers";
#endif
  const std::string large = dir_.WriteFile("t/large.csv", "Folder,Filename,Category\n");
  ASSERT_EQ(truncate(large.c_str(), int64_t{1} << 30), 0);
  const std::string why = large + ": out of memory reading the table\n";
  const std::string out = dir_.Path("sorted");
  Measured m = eval({"-weights", weights_, "-labels", large, "-rows", out}, 512);
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.err, "roost-eval: " + why);
  EXPECT_EQ(m.out, "");
  EXPECT_FALSE(Exists(out));
  m = RunMeasured({ROOST_SORT_BINARY, "-images", dir_.Path("t"), "-o", out, large},
                  {.timeout_seconds = 60, .address_space_mib = 512});
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.err, "roost-sort: " + why);
  EXPECT_FALSE(Exists(out));
}

// roost-eval -hard-negatives / -hard-positives on a pool of four images,
// which the tiny model puts all in "Possible LT" with p_LT 0.6, p_ST 0.1 and
// p_Bat 0.5: the hard ones leave the pool for the hard folder, under the
// labels the next round trains on.
TEST_F(SortEvalFaults, EvalMovesTheHardImagesOfAPool) {
  const std::string pool_labels = "Folder,Filename,Category,SNR\n"
                                  "n1,a.bmp,Non-bat,5\nn1,b.bmp,LT,20\nn2,c.bmp,ST,8\nn2,d.bmp,Non-bat,30\n";
  struct Case {
    std::vector<std::string> kind;
    std::vector<std::string> hard;  // pool images that move
    std::string lines;              // the hard labels after their header
    std::string err;                // "@" stands for the work folder
  };
  const Case cases[] = {
      {{"-hard-negatives", "0.5"}, {"n1/a.bmp", "n2/d.bmp"}, "hard-1/n1,a.bmp,Non-bat\nhard-1/n2,d.bmp,Non-bat\n",
       "roost-eval: moved 2 hard negatives into @/hard-1, listed in @/hard-1.csv\n"},
      {{"-hard-negatives", "0.7"}, {}, "",
       "roost-eval: moved 0 hard negatives into @/hard-1, listed in @/hard-1.csv\n"},
      {{"-hard-positives", "12"}, {"n1/b.bmp"}, "hard-1/n1,b.bmp,LT\n",
       "roost-eval: moved 1 hard positives into @/hard-1, listed in @/hard-1.csv\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind[0] + " " + c.kind[1]);
    TempDir work;
    work.WriteFile("pool/labels.csv", pool_labels);
    for (const char* name : {"n1/a.bmp", "n1/b.bmp", "n2/c.bmp", "n2/d.bmp"}) {
      work.WriteFile(std::string("pool/") + name, image(name[3]));
    }
    std::vector<std::string> args = {"-weights", weights_, "-labels", work.Path("pool/labels.csv"),
                                      "-hard-out", work.Path("hard-1"), "-hard-labels",
                                      work.Path("hard-1.csv"), "-threads", "2"};
    args.insert(args.end(), c.kind.begin(), c.kind.end());
    const Measured m = eval(args);
    EXPECT_EQ(m.status, 0);
    std::string err = c.err;
    for (size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, work.path());
    EXPECT_EQ(m.err, err);
    EXPECT_EQ(ReadWholeFile(work.Path("hard-1.csv")), "Folder,Filename,Category\n" + c.lines);
    for (const char* name : {"n1/a.bmp", "n1/b.bmp", "n2/c.bmp", "n2/d.bmp"}) {
      const bool hard = std::find(c.hard.begin(), c.hard.end(), name) != c.hard.end();
      EXPECT_EQ(Exists(work.Path(std::string("pool/") + name)), !hard) << name;
      EXPECT_EQ(ReadWholeFile(work.Path(std::string("hard-1/") + name)), hard ? image(name[3]) : "")
          << name;
    }
  }
}

// Refusals before any image moves: a hard image's place taken, the hard
// labels written over the pool's own, a hard kind without its places.
TEST_F(SortEvalFaults, EvalRefusesHardMiningThatWouldLoseAFile) {
  struct Case {
    std::string name;
    std::vector<std::string> args;  // after -weights and -labels; "@" stands for the work folder
    int status;
    std::string err;
  };
  const std::string usage = "usage: roost-eval -weights W (-labels labels.csv | -seed S -n N)";
  const Case cases[] = {
      {"a place taken", {"-hard-negatives", "0.5", "-hard-out", "@/hard-1", "-hard-labels", "@/hard-1.csv"}, 1,
       "roost-eval: rename @/hard-1/n1/b.bmp: file exists\n"},
      {"over the pool's labels",
       {"-hard-negatives", "0.5", "-hard-out", "@/hard-1", "-hard-labels", "@/pool/labels.csv"}, 2,
       "roost-eval: output @/pool/labels.csv is the input @/pool/labels.csv\n"},
      {"no folder", {"-hard-negatives", "0.5", "-hard-labels", "@/hard-1.csv"}, 2, usage},
      {"both kinds",
       {"-hard-negatives", "0.5", "-hard-positives", "12", "-hard-out", "@/hard-1", "-hard-labels", "@/h.csv"},
       2, usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::string pool = "Folder,Filename,Category\nn1,a.bmp,Non-bat\nn1,b.bmp,Non-bat\n";
    work.WriteFile("pool/labels.csv", pool);
    work.WriteFile("pool/n1/a.bmp", image(1));
    work.WriteFile("pool/n1/b.bmp", image(2));
    work.WriteFile("hard-1/n1/b.bmp", "earlier");
    std::vector<std::string> args = {"-weights", weights_, "-labels", work.Path("pool/labels.csv")};
    for (std::string arg : c.args) {
      if (arg.starts_with("@")) arg.replace(0, 1, work.path());
      args.push_back(arg);
    }
    const Measured m = eval(args);
    EXPECT_EQ(m.status, c.status);
    std::string err = c.err;
    for (size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, work.path());
    EXPECT_EQ(m.err.substr(0, err.size()), err);
    EXPECT_TRUE(Exists(work.Path("pool/n1/a.bmp")));
    EXPECT_EQ(ReadWholeFile(work.Path("hard-1/n1/b.bmp")), "earlier");
    EXPECT_EQ(ReadWholeFile(work.Path("pool/labels.csv")), pool);
    EXPECT_FALSE(Exists(work.Path("hard-1.csv")));
  }
}

// The Scene and Level columns of a ladder reach the report.
TEST_F(SortEvalFaults, EvalReportsALadder) {
  const std::string table = dir_.WriteFile(
      "t/ladder.csv", "Folder,Filename,Category,SNR,Scene,Level\n"
                      ",a.bmp,LT,20,1,10\n,b.bmp,LT,30,1,20\n,c.bmp,Non-bat,20,2,10\n,d.bmp,Non-bat,30,2,20\n");
  const Measured m = eval({"-weights", weights_, "-labels", table, "-threads", "2"});
  EXPECT_EQ(m.status, 0) << m.err;
  const std::string want =
      "Loudness ladder, share in the right category by level:\n\n"
      "| level | images | right | LT | Non-bat |\n|---|---:|---:|---:|---:|\n"
      "| 10 dB | 2 | 0.0% | 0.0% | 0.0% |\n| 20 dB | 2 | 0.0% | 0.0% | 0.0% |\n\n"
      "| scenes | count |\n|---|---:|\n"
      "| right at one level and wrong at a louder one | 0 of 2 scenes |\n"
      "| whose category changes from one level to another | 0 of 2 scenes |\n";
  EXPECT_NE(m.out.find(want), std::string::npos) << m.out;
}

}  // namespace
}  // namespace robustness
