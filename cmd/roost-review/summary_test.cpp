// The per-folder summary: counts per folder and for the whole survey, from
// the categories as they stand, and the file scripts read.
#include "cmd/roost-review/summary.h"

#include "gtest/gtest.h"
#include "tests/support/results_table.h"
#include "tests/support/process.h"

namespace review {
namespace {

using testing_support::Classified;
using testing_support::Line;
using testing_support::TableOf;
using testing_support::NotRead;
using Records = std::vector<std::vector<std::string>>;

// Verdicts for each category as roost gives them: LT, ST, Bat.
Line as(std::string folder, std::string name, std::string category, std::string lt,
        std::string st, std::string bat) {
  // Only the folder, the category and the three verdicts vary between cases. The probabilities and
  // the layout are fixed because Summarise reads neither, so 0.5 there changes no count and no
  // "corrected" mark.
  return Classified(std::move(folder), std::move(name), std::move(category), std::move(lt),
                    std::move(st), "0.5", "0.5", "w64", std::move(bat), "0.5");
}

// The columns follow the byte order of the std::map in Summarise, not the alphabet: "Possible ST"
// comes before "Possible bat" because capitals sort before small letters. "not read" is appended
// after the sorted names, and Total and Categories are added by SummaryRecords.
const std::string kHead =
    "Folder,Bat,Both,LT,Non-bat,Possible LT,Possible LT+ST,Possible ST,Possible bat,ST,not read,Total,Categories";

// Joins fields with bare commas and no quoting, so a case whose folder held a comma would be
// ambiguous here. Quoting is checked on the written file in the test further down.
std::string joined(const Records& records) {
  std::string out;
  for (const auto& r : records) {
    for (size_t i = 0; i < r.size(); ++i) out += (i ? "," : "") + r[i];
    out += "\n";
  }
  return out;
}

// Compares the complete text of each summary, so a row or column out of place fails as surely as a
// wrong count.
TEST(Summarise, CountsEveryFolderThenTheWholeSurvey) {
  struct Case {
    std::string name;
    std::vector<Line> lines;
    std::string want;  // the records joined by commas, header first
  };
  // In the first case s2/n1 has two LT lines and one not read, so its total is 3, and the total of
  // site s2 is 3 too. "s2/(all folders)" sorts before "s2/n1" because "(" is a lower byte than
  // "n". In the second case s1 gets 1 + 1 + 1 from the folders below it and 1 from its own images,
  // 4 in all; s1/n2/late counts towards s1 only, and s1/n2 gets no total of its own. The last row
  // is counted line by line, so site totals are not added twice.
  const std::vector<Case> cases = {
      {"folders in byte order, the top folder first, not read counted apart",
       {as("s2/n1", "a.bmp", "LT", "Yes", "No", "Yes"),
        as("", "b.bmp", "Non-bat", "No", "No", "No"),
        NotRead("s2/n1", "c.bmp", "not an EX7 bat bmp: no BM header (3 bytes)"),
        as("s1/n2", "d.bmp", "Possible ST", "No", "Possible", "Possible"),
        as("s2/n1", "e.bmp", "LT", "Yes", "Possible", "Yes"),
        NotRead("s1/n2", "f.bmp", "read f.bmp: permission denied")},
       kHead + "\n"
       ",0,0,0,1,0,0,0,0,0,0,1,as classified\n"
       "s1/(all folders),0,0,0,0,0,0,1,0,0,1,2,as classified\n"
       "s1/n2,0,0,0,0,0,0,1,0,0,1,2,as classified\n"
       "s2/(all folders),0,0,2,0,0,0,0,0,0,1,3,as classified\n"
       "s2/n1,0,0,2,0,0,0,0,0,0,1,3,as classified\n"
       "(all folders),0,0,2,1,0,0,1,0,0,2,6,as classified\n"},
      {"a site's total holds its nights and the images in its own folder; a folder "
       "with none below it is no site",
       {as("s1/n1", "a.bmp", "LT", "Yes", "No", "Yes"), as("s1/n2", "b.bmp", "LT", "Yes", "No", "Yes"),
        as("s1/n2/late", "c.bmp", "ST", "No", "Yes", "Yes"), as("s1", "d.bmp", "Non-bat", "No", "No", "No"),
        as("s2", "e.bmp", "LT", "Yes", "No", "Yes")},
       kHead + "\n"
       "s1,0,0,0,1,0,0,0,0,0,0,1,as classified\n"
       "s1/(all folders),0,0,2,1,0,0,0,0,1,0,4,as classified\n"
       "s1/n1,0,0,1,0,0,0,0,0,0,0,1,as classified\n"
       "s1/n2,0,0,1,0,0,0,0,0,0,0,1,as classified\n"
       "s1/n2/late,0,0,0,0,0,0,0,0,1,0,1,as classified\n"
       "s2,0,0,1,0,0,0,0,0,0,0,1,as classified\n"
       "(all folders),0,0,3,1,0,0,0,0,1,0,5,as classified\n"},
      {"a folder or category that a spreadsheet would take for a formula starts with an apostrophe",
       {as("=HYPERLINK(1)", "a.bmp", "LT", "Yes", "No", "Yes"), as("-x", "b.bmp", "@SUM", "Yes", "No", "Yes"),
        as("+1", "c.bmp", "LT", "Yes", "No", "Yes")},
       "Folder,'@SUM,Bat,Both,LT,Non-bat,Possible LT,Possible LT+ST,Possible ST,Possible bat,ST,"
       "not read,Total,Categories\n"
       "'+1,0,0,0,1,0,0,0,0,0,0,0,1,corrected\n"
       "'-x,1,0,0,0,0,0,0,0,0,0,0,1,corrected\n"
       "'=HYPERLINK(1),0,0,0,1,0,0,0,0,0,0,0,1,corrected\n"
       "(all folders),1,0,0,2,0,0,0,0,0,0,0,3,corrected\n"},
      {"corrections counted as they stand, and said",
       {as("n1", "a.bmp", "Non-bat", "Yes", "No", "Yes"),     // the machine said LT
        as("n1", "b.bmp", "ST", "No", "Possible", "Possible"),  // it said Possible ST
        as("n2", "c.bmp", "Both", "Yes", "Yes", "Yes")},
       kHead + "\n"
       "n1,0,0,0,1,0,0,0,0,1,0,2,corrected\n"
       "n2,0,1,0,0,0,0,0,0,0,0,1,corrected\n"
       "(all folders),0,1,0,1,0,0,0,0,1,0,3,corrected\n"},
      {"a category text of a spreadsheet's own gets a column in byte order",
       {as("", "a.bmp", "LT", "Yes", "No", "Yes"), as("", "b.bmp", "Noctule", "Yes", "No", "Yes"),
        as("", "c.bmp", "", "Yes", "No", "Yes")},
       "Folder,(no category),Bat,Both,LT,Noctule,Non-bat,Possible LT,Possible LT+ST,Possible ST,"
       "Possible bat,ST,not read,Total,Categories\n"
       ",1,0,0,1,1,0,0,0,0,0,0,0,3,corrected\n"
       "(all folders),1,0,0,1,1,0,0,0,0,0,0,0,3,corrected\n"},
      {"an empty table still has its whole-survey row",
       {},
       kHead + "\n(all folders),0,0,0,0,0,0,0,0,0,0,0,as classified\n"},
  };
  // One line whose category differs from its verdicts turns the last column to "corrected" in
  // every row, also for folders without a correction, as the mark belongs to the whole summary. An
  // empty category counts as such a difference. Formula cells get their apostrophe after sorting,
  // so "+1", "-x" and "=HYPERLINK(1)" keep the order of their raw bytes.
  for (const Case& c : cases) {
    // Names the case in a failure message, as all cases share the one expectation below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(joined(SummaryRecords(Summarise(TableOf(c.lines)))), c.want);
  }
}

// The file as a script reads it: roost's own CSV form, written without a page.
TEST(RoostReviewSummary, WritesOnlyTheSummaryForScripts) {
  testing_support::TempDir dir;
  // The table gets a folder of its own, so that a page written next to it can be told from the
  // summary, which goes one level up.
  dir.MakeDir("run");
  const std::string table = dir.Path("run/t.csv");
  // The folder "a,b" needs quotes for its comma, and " lead" is quoted for its leading space. An
  // empty return from WriteTable ends the test here, before the program runs on a missing table.
  ASSERT_NE(testing_support::WriteTable(table, {as("a,b", "x.bmp", "LT", "Yes", "No", "Yes"),
                                            NotRead(" lead", "y.bmp", "bad")}),
            "");
  const std::string out = dir.Path("summary.csv");
  auto run = testing_support::Run({ROOST_REVIEW_BINARY, "-summary", out, table});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "wrote " + out + "\n");
  // The byte-order mark stands once, before the header. " lead" comes first because a space sorts
  // before "a", while the whole-survey row is last by position and not by its bytes.
  EXPECT_EQ(testing_support::ReadWholeFile(out),
            "\xEF\xBB\xBF" + kHead + "\n"
            "\" lead\",0,0,0,0,0,0,0,0,0,1,1,as classified\n"
            "\"a,b\",0,0,1,0,0,0,0,0,0,0,1,as classified\n"
            "(all folders),0,0,1,0,0,0,0,0,0,1,2,as classified\n");
  EXPECT_EQ(testing_support::ReadWholeFile(dir.Path("run/roost_review.html")), "");  // no page

  // The table itself is never the summary.
  const std::string before = testing_support::ReadWholeFile(table);
  // Naming the input as the output must end with status 2 before anything is written, hence the
  // comparison with the bytes read beforehand.
  auto over = testing_support::Run({ROOST_REVIEW_BINARY, "-summary", table, table});
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(over.err, "roost-review: output " + table + " is the input " + table + "\n");
  EXPECT_EQ(testing_support::ReadWholeFile(table), before);

  // -summary excludes the options for the page, so the pair is refused as a usage error even
  // though each is valid alone.
  auto both = testing_support::Run({ROOST_REVIEW_BINARY, "-summary", out, "-o", "p.html", table});
  EXPECT_EQ(both.status, 2);
  // Only the start of the message is compared, so text that follows this line does not matter.
  EXPECT_TRUE(both.err.starts_with("-summary writes only the summary; it takes no -o, -images, -weights or -compare\n"));
}

}  // namespace
}  // namespace review
