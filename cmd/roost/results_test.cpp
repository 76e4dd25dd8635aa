/*
 * Writes whole tables through write and compares the file byte for byte, along with the returned
 * status and the text on standard error. StderrCapture has to be set up before write and finished
 * before its text is compared, since the summary goes straight to the process's standard error.
 * The rows are built by hand, so no image is read and the model supplies only its version and
 * thresholds.
 */
#include "cmd/roost/results.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/path.h"
#include "gtest/gtest.h"
#include "tests/support/system_error.h"
#include "tests/support/temp_dir.h"

namespace roost {
namespace {

// The byte-order mark comes once, ahead of the column names, and is part of each expected file.
constexpr char kHeader[] =
    "\xEF\xBB\xBF"
    "Folder,Filename,Category,LT,ST,p_LT,p_ST,Layout,Problem,Model,Bat,p_Bat\n";

// Everything written to standard error between construction and Finish.
class StderrCapture {
 public:
  // Flushing first sends text already buffered to the old destination. The copy in saved_ is what
  // lets Finish put descriptor 2 back.
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  // Restores standard error when a test leaves before calling Finish; file_ is null once Finish
  // has run, so the work is not done twice.
  ~StderrCapture() {
    if (file_ != nullptr) Finish();
  }
  std::string Finish() {
    // Must come while descriptor 2 still leads to the temporary file, or buffered text would
    // escape the capture.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::string text;
    // The duplicated descriptor shares its offset with file_, which therefore stands at the end of
    // what was written.
    std::rewind(file_);
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, got);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  int saved_ = -1;
  FILE* file_ = nullptr;
};

// A probability at or above the second threshold reads Yes, and one between the two reads
// Possible: for LT, 0.8 is Yes and 0.3 is Possible. The equal pair for Bat leaves no room between,
// so a Possible in that column comes from LT and ST or from a NaN.
nn::Model testModel() {
  nn::Weights model;
  model.meta.Version = "m1";
  model.meta.Outputs = {"LT", "ST", "Bat"};
  model.meta.Thresholds = {{"LT", {0.25f, 0.75f}}, {"ST", {0.1f, 0.6f}}, {"Bat", {0.5f, 0.5f}}};
  model.hb = {0, 0, 0};
  return *nn::Compile(std::move(model));
}

row classified(std::vector<float> p, std::string layout = "w64") {
  return row{std::move(p), std::move(layout), std::nullopt};
}

// Has the shape classify gives a file it could not read: no probabilities and no layout.
row failed(std::string message) { return row{{}, "", base::Error{std::move(message)}}; }

TEST(WriteTest, TableAndSummary) {
  testing_support::TempDir dir;
  const std::string folder = dir.Path("in");
  const std::string out = dir.Path("results.csv");
  // The names cover a leading space, a comma and a quote, which must be quoted in the table, and
  // subfolders, which must appear relative to the folder.
  const std::vector<std::string> files = {
      folder + "/ lead.bmp", folder + "/a,b.bmp", folder + "/bad.bmp",
      folder + "/q\"uote.bmp", folder + "/sub/deeper/x.bmp", folder + "/sub/y.bmp",
  };
  const float nan = std::nanf("");
  // Values sit on the edges: 0.6 equals the upper ST threshold and gives Yes, 0.0625 is an exact
  // tie printed as 0.062, and 0.9999 rounds to 1.000. The first row's Bat reads Yes despite 0.4,
  // because LT is Yes.
  const std::vector<row> rows = {
      classified({0.8f, 0.5f, 0.4f}),
      classified({0.0625f, 0.05f, 0.5f}, "h64"),
      failed("not an EX7 bat bmp: no BM header (0 bytes)"),
      classified({nan, nan, nan}),
      classified({0.9999f, 0.6f, 0.9f}),
      classified({0.1f, 0.05f, 0.1f}),
  };
  StderrCapture capture;
  const base::Status status = write(out, folder, files, testModel(), rows);
  const std::string err = capture.Finish();

  // One unread file makes the status a failure, yet the table is complete and in place.
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message,
            "1 files could not be read as EX7 bat bmps; see the Problem column");
  EXPECT_EQ(testing_support::ReadWholeFile(out),
            std::string(kHeader) +
                ",\" lead.bmp\",LT,Yes,Possible,0.800,0.500,w64,,m1,Yes,0.400\n"
                ",\"a,b.bmp\",Bat,No,No,0.062,0.050,h64,,m1,Yes,0.500\n"
                ",bad.bmp,,,,,,,not an EX7 bat bmp: no BM header (0 bytes),m1,,\n"
                ",\"q\"\"uote.bmp\",Possible LT+ST,Possible,Possible,NaN,NaN,w64,,m1,Possible,NaN\n"
                "sub" + base::kSeparator + "deeper,x.bmp,Both,Yes,Yes,1.000,0.600,w64,,m1,Yes,0.900\n"
                "sub,y.bmp,Non-bat,No,No,0.100,0.050,w64,,m1,No,0.100\n");
  // Categories come in byte order, so the lower-case "not read" is last, and those without a file
  // are left out.
  EXPECT_EQ(err,
            "  Bat             1\n"
            "  Both            1\n"
            "  LT              1\n"
            "  Non-bat         1\n"
            "  Possible LT+ST  1\n"
            "  not read        1\n"
            "wrote " +
                out + "\n");
}

TEST(WriteTest, AllClassifiedSucceedsAndTruncates) {
  testing_support::TempDir dir;
  // The old file is far longer than the new table, so any of it that survived would show as
  // trailing x's.
  const std::string out = dir.WriteFile("results.csv", std::string(10000, 'x'));
  StderrCapture capture;
  const base::Status status =
      write(out, dir.path(), {dir.Path("a.bmp")}, testModel(), {classified({0.3f, 0.3f, 0.3f})});
  EXPECT_EQ(capture.Finish(), "  Possible LT+ST  1\nwrote " + out + "\n");
  EXPECT_TRUE(status) << status.error().message;
  EXPECT_EQ(testing_support::ReadWholeFile(out),
            std::string(kHeader) +
                ",a.bmp,Possible LT+ST,Possible,Possible,0.300,0.300,w64,,m1,Possible,0.300\n");
}

TEST(WriteTest, FailuresPrintNoSummary) {
  testing_support::TempDir dir;
  struct Case {
    std::string path, message;
  };
  std::vector<Case> cases = {
      {dir.Path("missing/r.csv"),
       "open " + dir.Path("missing/r.csv") + ": " + testing_support::PathNotFound()},
  };
  const std::string device = testing_support::FullDevice();
  if (!device.empty()) cases.push_back({device, "write " + device + ": " + testing_support::DiskFull()});
  for (const Case& c : cases) {
    StderrCapture capture;
    // The row is a failed one, so a write that wrongly got through would return the message about
    // unread files instead of the expected one.
    const base::Status status = write(c.path, dir.path(), {dir.Path("a.bmp")}, testModel(),
                                      {failed("x")});
    EXPECT_EQ(capture.Finish(), "") << c.path;
    ASSERT_FALSE(status) << c.path;
    EXPECT_EQ(status.error().message, c.message);
  }
  // Comes after the loop, so the missing-folder case has been checked even when the test is
  // reported as skipped.
  if (device.empty()) GTEST_SKIP() << "no full device on this system: the disk-full case did not run";
}

// More rows than one buffer holds: every record still arrives, in order.
TEST(WriteTest, ManyRows) {
  testing_support::TempDir dir;
  const std::string out = dir.Path("r.csv");
  std::vector<std::string> files;
  std::vector<row> rows;
  std::string want = kHeader;
  for (int i = 0; i < 500; ++i) {
    // Each record takes 69 bytes, so 500 of them make about 34 kB against the table's 4096-byte
    // buffer.
    const std::string name = std::to_string(1000 + i) + ".bmp";
    files.push_back(dir.Path(name));
    rows.push_back(classified({0.5f, 0.01f, 0.01f}));
    want += "," + name + ",Possible LT,Possible,No,0.500,0.010,w64,,m1,Possible,0.010\n";
  }
  StderrCapture capture;
  EXPECT_TRUE(write(out, dir.path(), files, testModel(), rows));
  EXPECT_EQ(capture.Finish(), "  Possible LT     500\nwrote " + out + "\n");
  EXPECT_EQ(testing_support::ReadWholeFile(out), want);
}

}  // namespace
}  // namespace roost
