// The review page: one self-contained HTML file with the table's lines as
// JSON data, and the script and style that show and review them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/roost-review/evidence.h"
#include "results/table.h"

namespace review {

// What roost-review found out about one line's image; small, as there is
// one per line.
struct LineFacts {
  int64_t steps = 0;
  float gain = 1;            // automatic contrast (see Contrast)
  float smooth_gain = 1;     // the same for the smoothed view
  uint8_t floor = 0;
  uint8_t smooth_floor = 0;
  bool cleaned = false;      // its PNG is in the cleaned folder, named by the line
  bool matches_table = true; // the model gives the table's Model and probabilities
  uint32_t reason = 0;       // why it is not shown: 1 + an index into PageInfo::reasons
  std::vector<std::vector<EvidenceMark>> marks;  // per output, strongest first
};

struct PageInfo {
  std::string table_name = {};  // shown in the title and used for the export's name
  std::string prefix = {};      // URL from the page to the images' folder, "" or ending in "/"
  std::string table_key = {};   // the table's absolute path: saved work is kept under it
  std::string fingerprint = {}; // of the table's bytes: saved work from another table is noticed
  std::string images_folder = {};  // where the images were looked for
  std::string model = {};       // the version of the model that made the evidence
  int64_t span = 1;        // time steps per evidence position
  std::vector<std::string> outputs = {};  // the model's outputs, in the order of the marks
  std::vector<float> yes = {};            // each output's "yes" level, when known
  std::string secret = {};                // the cleaned folder's secret (CleanedFolder::Secret)
  std::vector<LineFacts> facts = {};      // one per line, or none at all
  // URL from the page to the cleaned images, up to LineImageName: the
  // cleaned folder, "/" and the run's tag.
  std::string cleaned_prefix = {};
  std::vector<std::string> reasons = {};  // the distinct reasons of LineFacts::reason
  std::string survey = {};  // the "survey" member's JSON (survey_data.h), or "" for none
  std::string model_check = {};  // the "modelCheck" member's JSON (model_check.h), or ""
  std::string references = {};   // the "references" member's JSON (reference_calls.h), or ""
  std::string compare = {};      // the "compare" member's JSON (compare.h), or ""
};

// Takes the page's text piece by piece, in order.
using PageSink = std::function<void(std::string_view)>;

// Writes the page for a table read with results::kColumnNames (and, for a
// reviewed table, results::kReviewColumnNames after them) to sink in
// pieces of some 64 KiB, so that the page is never held whole.
void WritePage(const results::Table& table, const PageInfo& info, const PageSink& sink);

// The whole page as one string.
std::string RenderPage(const results::Table& table, const PageInfo& info);

// The page's data: {"table", "sep", "columns": [the twelve names],
// "choices": [the label categories], "notRead", "possible": the verdict
// text, "reviewColumns": [the two names after the twelve], "confirmed",
// "corrected", "key", "fingerprint", "images", "model", "span", "outputs",
// "rows": [[12 fields, image URL, cleaned URL ("" for none), the reason it
// is missing, steps, floor, gain,
// smooth floor, smooth gain, marks, matches(, Reviewed, the person's
// Category, Note for a table with the review columns)]...], "raw": {"line":
// {"column": base64}}, "survey": PageInfo::survey when given} where marks is, per output, [[position,
// contribution]...] and raw keeps the exact bytes of fields that are not
// valid UTF-8 (their JSON text has U+FFFD instead).
void WritePageData(const results::Table& table, const PageInfo& info, const PageSink& sink);
std::string PageData(const results::Table& table, const PageInfo& info);

}  // namespace review
