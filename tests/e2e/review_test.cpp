// roost-review's page and its folder of cleaned images, against the real
// binaries: a link at the folder's name is never followed, and the page and
// its images change together or not at all.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "default_model/weights.h"
#include "e2e.h"
#include "nn/model.h"
#include "tests/support/results_table.h"

namespace e2e {
namespace {

using testing_support::ReadWholeFile;
using testing_support::RunResult;
using testing_support::TempDir;

RunResult review(const std::vector<std::string>& args, const std::vector<std::string>& before = {}) {
  std::vector<std::string> argv = before;
  const std::vector<std::string> command = ToolCommand("roost-review", ROOST_REVIEW_BINARY);
  argv.insert(argv.end(), command.begin(), command.end());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunBinary(argv);
}

uint8_t ramp(int64_t step, int bin) { return static_cast<uint8_t>((step * 9 + bin * 4) % 256); }
uint8_t stripes(int64_t step, int bin) { return static_cast<uint8_t>(bin % 7 == 0 ? 200 : step % 50); }

// The cleaned images a page shows, by their URL in the page, with their bytes.
std::map<std::string, std::string> imagesOf(const std::string& folder, const std::string& page) {
  const std::string html = ReadWholeFile(folder + "/" + page);
  std::map<std::string, std::string> images;
  const std::string start = "\"night_review/";
  for (size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
    const size_t end = html.find('"', at + 1);
    const std::string url = html.substr(at + 1, end - at - 1);
    images[url] = ReadWholeFile(folder + "/" + url);
  }
  return images;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ReviewFolder : public testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("night/a/rec_1.bmp", testing_support::MakeEx7(30, "w64", ramp));
    dir_.WriteFile("night/b/rec_1.bmp", testing_support::MakeEx7(40, "h64", stripes));
    dir_.WriteFile("w", TinyWeights({1, -1, 0}));
    table_ = dir_.Path("night/night.csv");
    ASSERT_EQ(Roost({"-weights", dir_.Path("w"), "-o", table_, dir_.Path("night")}).status, 0);
  }
  std::string night() const { return dir_.Path("night"); }

  TempDir dir_;
  std::string table_;
};

// A link planted at the cleaned folder's name is refused whatever it points
// at, and nothing is written through it.
TEST_F(ReviewFolder, ALinkAtTheFolderIsNeverFollowed) {
  SKIP_UNDER_WINE("symbolic links");
  dir_.WriteFile("victim/000001.png", "keep");
  dir_.MakeDir("empty");
  const struct {
    const char* name;
    std::string target;
  } cases[] = {
      {"to a folder of files", dir_.Path("victim")},
      {"to an empty folder", dir_.Path("empty")},
      {"dangling", dir_.Path("nowhere")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(night() + "/night_review");
    ASSERT_EQ(symlink(c.target.c_str(), (night() + "/night_review").c_str()), 0);
    const RunResult result = review({table_});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "roost-review: " + night() + "/night_review is a link; roost-review "
                          "writes its images only into a folder of its own: remove the link\n");
    EXPECT_FALSE(Exists(night() + "/roost_review.html"));
    EXPECT_EQ(namesIn(dir_.Path("victim")), std::vector<std::string>{"000001.png"});
    EXPECT_EQ(ReadWholeFile(dir_.Path("victim/000001.png")), "keep");
    EXPECT_TRUE(namesIn(dir_.Path("empty")).empty());
    EXPECT_FALSE(Exists(dir_.Path("nowhere")));
  }
  // Nor is a link at the folder's secret read or written through: it is
  // replaced by a secret of the folder's own.
  std::filesystem::remove(night() + "/night_review");
  dir_.MakeDir("night/night_review");
  const std::string planted = "0123456789abcdef0123456789abcdef";
  dir_.WriteFile("victim/secret", planted);
  ASSERT_EQ(symlink(dir_.Path("victim/secret").c_str(), (night() + "/night_review/secret").c_str()), 0);
  ASSERT_EQ(review({table_}).status, 0);
  EXPECT_EQ(ReadWholeFile(dir_.Path("victim/secret")), planted);
  struct stat st;
  ASSERT_EQ(lstat((night() + "/night_review/secret").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadWholeFile(night() + "/roost_review.html").find(planted), std::string::npos);
}

// A run that fails before its page is in place (here: a file-size limit
// that the images fit under and the page does not) leaves the old page
// showing its own images, byte for byte, though the new table lists other
// images in its lines.
TEST_F(ReviewFolder, AFailedRunLeavesTheOldPageWithItsOwnImages) {
  SKIP_UNDER_WINE("the limit is set on the Linux side");
  if (!std::filesystem::exists("/usr/bin/prlimit")) GTEST_SKIP() << "needs prlimit";
  ASSERT_EQ(review({table_}).status, 0);
  const std::string page = ReadWholeFile(night() + "/roost_review.html");
  const auto before = imagesOf(night(), "roost_review.html");
  ASSERT_EQ(before.size(), 2u);
  for (const auto& [url, bytes] : before) EXPECT_TRUE(bytes.starts_with("\x89PNG")) << url;

  // The same names now hold each other's images.
  std::filesystem::rename(night() + "/a/rec_1.bmp", night() + "/swap.bmp");
  std::filesystem::rename(night() + "/b/rec_1.bmp", night() + "/a/rec_1.bmp");
  std::filesystem::rename(night() + "/swap.bmp", night() + "/b/rec_1.bmp");
  for (const char* limit : {"--fsize=20000", "--fsize=60000"}) {
    SCOPED_TRACE(limit);
    const RunResult failed = review({table_}, {"/usr/bin/prlimit", limit, "--"});
    EXPECT_NE(failed.status, 0) << failed.err;
    EXPECT_EQ(ReadWholeFile(night() + "/roost_review.html"), page);
    EXPECT_EQ(imagesOf(night(), "roost_review.html"), before);
  }
  // A run that finishes shows the new images and leaves only them.
  ASSERT_EQ(review({table_}).status, 0);
  const auto after = imagesOf(night(), "roost_review.html");
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NE(after, before);
  std::vector<std::string> names = {"secret"};
  for (const auto& [url, bytes] : after) names.push_back(url.substr(url.find('/') + 1));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(namesIn(night() + "/night_review"), names);
}

// A run clears what earlier runs of its page left (a stopped run's images
// and temporary files, images named before run tags), and nothing else: a
// second page of the same table keeps its images, and other files stay.
TEST_F(ReviewFolder, ARunClearsOnlyWhatItsPageLeft) {
  dir_.WriteFile("night/night_review/000001.png", "old");
  dir_.WriteFile("night/night_review/.000953.png.123-0-456.tmp", "old");
  dir_.WriteFile("night/night_review/notes.txt", "mine");
  dir_.WriteFile("night/night_review/1234.png", "mine");
  ASSERT_EQ(review({"-o", night() + "/other.html", table_}).status, 0);
  const auto other = imagesOf(night(), "other.html");
  ASSERT_EQ(review({table_}).status, 0);
  const auto first = imagesOf(night(), "roost_review.html");
  // A stopped run of the page leaves images under a tag of its own.
  const std::string tag = first.begin()->first.substr(13, 11);  // "xxxxxxxx-1-"
  ASSERT_EQ(tag.substr(8), "-1-") << tag;
  const std::string stale = tag.substr(0, 9) + "7-000001.png";
  dir_.WriteFile("night/night_review/" + stale, "stale");
  dir_.WriteFile("night/night_review/." + stale + ".99-1-2.tmp", "stale");
  ASSERT_EQ(review({table_}).status, 0);
  const auto second = imagesOf(night(), "roost_review.html");
  EXPECT_EQ(imagesOf(night(), "other.html"), other);

  std::vector<std::string> want = {"1234.png", "notes.txt", "secret"};
  for (const auto* page : {&other, &second}) {
    for (const auto& [url, bytes] : *page) {
      EXPECT_TRUE(bytes.starts_with("\x89PNG")) << url;
      want.push_back(url.substr(url.find('/') + 1));
    }
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(namesIn(night() + "/night_review"), want);
  EXPECT_NE(second.begin()->first, first.begin()->first);  // another run's names
  // One secret for every page of the folder, kept from run to run.
  const std::string secret = ReadWholeFile(night() + "/night_review/secret");
  EXPECT_EQ(secret.size(), 32u);
  for (const char* page : {"/other.html", "/roost_review.html"}) {
    EXPECT_NE(ReadWholeFile(night() + page).find("\"secret\":\"" + secret + "\""), std::string::npos);
  }
}

// The model check goes by the probabilities. After `roost -weights
// night.weights night` with a night.weights that gives the default model's
// very probabilities under another name, roost-review without -weights
// warns of nothing and marks no line; it says which model made the table
// and how to give it. Where the probabilities differ it says so, naming
// the table's model when it is another.
TEST(ReviewModelCheck, GoesByTheProbabilities) {
  TempDir dir;
  dir.WriteFile("night/a.bmp", testing_support::MakeEx7(30, "w64", ramp));
  dir.WriteFile("night/b.bmp", testing_support::MakeEx7(40, "h64", stripes));
  auto builtin = nn::Load(default_model::Weights());
  ASSERT_TRUE(builtin) << builtin.error().message;
  const std::string version = builtin->meta().Version;
  nn::Weights renamed = builtin->weights();
  renamed.meta.Version = "night";
  dir.WriteFile("night.weights", testing_support::WeightsFileFor(renamed));
  dir.WriteFile("other.weights", TinyWeights({2, -2, 0}));
  const struct {
    const char* name;
    std::string made_by;           // -weights for roost, "" for the default
    std::string reviewed_with;     // -weights for roost-review
    std::string line;              // what standard error says of the model, "" for nothing
    size_t differ;                 // lines flagged in the page data
    std::string check;             // the page data's modelCheck
  } cases[] = {
      {"the same model", "", "", "", 0,
       "\"modelCheck\":{\"tableModels\":[\"" + version + "\"],\"compared\":2,\"differ\":0}"},
      {"renamed, the same probabilities", dir.Path("night.weights"), "",
       "the table names model night, not " + version + ", but " + version +
           " gives the table's probabilities for all 2 images shown, so its evidence marks hold; "
           "give night's weights with -weights FILE to see its own\n",
       0, "\"modelCheck\":{\"tableModels\":[\"night\"],\"compared\":2,\"differ\":0}"},
      {"renamed and given", dir.Path("night.weights"), dir.Path("night.weights"), "", 0,
       "\"modelCheck\":{\"tableModels\":[\"night\"],\"compared\":2,\"differ\":0}"},
      {"another model", dir.Path("other.weights"), "",
       "2 of 2 images give other probabilities with model " + version +
           " than the table's; the table was made with model tiny-1: give its weights with "
           "-weights FILE, so that the evidence marks are its own\n",
       2, "\"modelCheck\":{\"tableModels\":[\"tiny-1\"],\"compared\":2,\"differ\":2}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = dir.Path("t.csv");
    std::vector<std::string> args = {"-o", table, dir.Path("night")};
    if (!c.made_by.empty()) args.insert(args.begin(), {"-weights", c.made_by});
    ASSERT_EQ(Roost(args).status, 0);
    std::vector<std::string> review_args = {"-images", dir.Path("night"), table};
    if (!c.reviewed_with.empty()) review_args.insert(review_args.begin(), {"-weights", c.reviewed_with});
    const RunResult result = review(review_args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("images not found"), std::string::npos) << result.err;
    const size_t wrote = result.err.find("wrote ");
    const size_t summary_end = result.err.rfind("  ", wrote);
    const size_t line_start = result.err.find('\n', summary_end) + 1;
    EXPECT_EQ(result.err.substr(line_start, wrote - line_start), c.line);
    // Each row ends in its flag: 1 when the model gives its probabilities.
    const std::string html = ReadWholeFile(dir.Path("roost_review.html"));
    size_t differing = 0;
    for (size_t at = html.find("],0]"); at != std::string::npos; at = html.find("],0]", at + 1)) {
      ++differing;
    }
    EXPECT_EQ(differing, c.differ);
    EXPECT_NE(html.find(c.check), std::string::npos) << c.check;
  }
}

// -compare OLD: the page's data lists the lines whose group changed since
// the old table, with the old group, and standard error counts them by pair.
TEST(ReviewCompare, ListsTheLinesWhoseCategoryChanged) {
  using testing_support::Classified;
  using testing_support::NotRead;
  TempDir dir;
  dir.MakeDir("night");
  const std::string old_table = dir.Path("night/old.csv"), new_table = dir.Path("night/new.csv");
  auto line = [](const char* name, const char* category) {
    return Classified("n1", name, category, "No", "No", "0.1", "0.1", "w64", "No", "0.1");
  };
  ASSERT_NE(testing_support::WriteTable(old_table, {line("a.bmp", "LT"), line("b.bmp", "Non-bat"),
                                                    line("c.bmp", "LT"), line("d.bmp", "ST"),
                                                    line("f.bmp", "Non-bat"), line("g.bmp", "LT")}),
            "");
  ASSERT_NE(testing_support::WriteTable(new_table, {line("a.bmp", "LT"), line("b.bmp", "LT"),
                                                    line("c.bmp", "Possible LT"), line("e.bmp", "ST"),
                                                    NotRead("n1", "f.bmp", "read: gone"),
                                                    line("g.bmp", "Possible LT")}),
            "");
  const RunResult result = review({"-compare", old_table, new_table});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("compared with old.csv: 4 of 5 images changed category (LT -> Possible LT 2, "
                            "Non-bat -> LT 1, Non-bat -> not read 1); 1 not in old.csv; 1 of old.csv "
                            "not in this table\nwrote "),
            std::string::npos)
      << result.err;
  EXPECT_NE(ReadWholeFile(dir.Path("night/roost_review.html"))
                .find("\"compare\":{\"old\":\"old.csv\",\"new\":\"new.csv\",\"matched\":5,\"onlyNew\":1,"
                      "\"onlyOld\":1,\"changes\":[[1,\"Non-bat\"],[2,\"LT\"],[4,\"Non-bat\"],[5,\"LT\"]]}"),
            std::string::npos);

  // The same table twice: nothing changed.
  const RunResult same = review({"-compare", new_table, new_table});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.err.find("compared with new.csv: 0 of 6 images changed category\n"), std::string::npos)
      << same.err;

  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  } refusals[] = {
      {"no old table", {"-compare", dir.Path("none.csv"), new_table}, 1,
       "roost-review: -compare " + dir.Path("none.csv") + ": open " + dir.Path("none.csv") + ": " +
           Sys("no such file or directory", "file not found") + "\n"},
      {"the page over the old table", {"-o", old_table, "-compare", old_table, new_table}, 2,
       "roost-review: output " + old_table + " is the input " + old_table + "\n"},
      {"with -summary", {"-summary", dir.Path("s.csv"), "-compare", old_table, new_table}, 2,
       "-summary writes only the summary; it takes no -o, -images, -weights or -compare\n"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    const RunResult refused = review(c.args);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_TRUE(refused.err.starts_with(c.err)) << refused.err;
  }
}

}  // namespace
}  // namespace e2e
