// The review page: one self-contained HTML file with the table's lines as
// JSON data, and the script and style that show and correct them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "results/table.h"

namespace review {

struct PageInfo {
  std::string table_name;  // shown in the title and used for the export's name
  std::string prefix;      // URL from the page to the table's folder, "" or ending in "/"
};

// Takes the page's text piece by piece, in order.
using PageSink = std::function<void(std::string_view)>;

// Writes the page for a table read with results::kColumnNames to sink in
// pieces of some 64 KiB, so that the page is never held whole.
// survey: the "survey" member's JSON (survey_data.h), or "" for none.
void WritePage(const results::Table& table, const PageInfo& info, const PageSink& sink,
               std::string_view survey = {});

// The whole page as one string.
std::string RenderPage(const results::Table& table, const PageInfo& info,
                       std::string_view survey = {});

// The page's data: {"table", "sep", "columns": [the twelve names],
// "choices": [the label categories], "notRead", "possible": the verdict
// text, "rows": [[12 fields, image URL]...], "raw": {"line": {"column":
// base64}}, "survey": {...}} where raw keeps the exact bytes of fields that
// are not valid UTF-8 (their JSON text has U+FFFD instead) and survey is
// there when given.
void WritePageData(const results::Table& table, const PageInfo& info, const PageSink& sink,
                   std::string_view survey = {});
std::string PageData(const results::Table& table, const PageInfo& info,
                     std::string_view survey = {});

}  // namespace review
