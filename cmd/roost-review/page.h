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

// What roost-review found out about one line's image.
struct LineFacts {
  std::string cleaned_url;  // the cleaned PNG as seen from the page; "" when there is none
  std::string missing;      // why the image is not shown; "" when it is (or the line was not read)
  int64_t steps = 0;
  int floor = 0;            // automatic contrast (see Contrast)
  float gain = 1;
  int smooth_floor = 0;     // the same for the smoothed view
  float smooth_gain = 1;
  std::vector<std::vector<EvidenceMark>> marks;  // per output, strongest first
  bool matches_table = true;  // the model gives the table's Model and probabilities
};

struct PageInfo {
  std::string table_name;  // shown in the title and used for the export's name
  std::string prefix;      // URL from the page to the images' folder, "" or ending in "/"
  std::string table_key;   // the table's absolute path: saved work is kept under it
  std::string fingerprint; // of the table's bytes: saved work from another table is noticed
  std::string images_folder;  // where the images were looked for
  std::string model;       // the version of the model that made the evidence
  int64_t span = 1;        // time steps per evidence position
  std::vector<std::string> outputs;  // the model's outputs, in the order of the marks
  std::vector<LineFacts> facts;      // one per line, or none at all
};

// Takes the page's text piece by piece, in order.
using PageSink = std::function<void(std::string_view)>;

// Writes the page for a table read with results::kColumnNames to sink in
// pieces of some 64 KiB, so that the page is never held whole.
void WritePage(const results::Table& table, const PageInfo& info, const PageSink& sink);

// The whole page as one string.
std::string RenderPage(const results::Table& table, const PageInfo& info);

// The page's data: {"table", "sep", "columns": [the twelve names],
// "choices": [the label categories], "notRead", "possible": the verdict
// text, "reviewColumns": [the two names after the twelve], "confirmed",
// "corrected", "key", "fingerprint", "images", "model", "span", "outputs",
// "rows": [[12 fields, image URL, cleaned URL, missing, steps, floor, gain,
// smooth floor, smooth gain, marks, matches]...], "raw": {"line":
// {"column": base64}}} where marks is, per output, [[position,
// contribution]...] and raw keeps the exact bytes of fields that are not
// valid UTF-8 (their JSON text has U+FFFD instead).
void WritePageData(const results::Table& table, const PageInfo& info, const PageSink& sink);
std::string PageData(const results::Table& table, const PageInfo& info);

}  // namespace review
