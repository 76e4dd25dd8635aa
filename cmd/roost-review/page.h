// The review page: one self-contained HTML file with the table's lines as
// JSON data, and the script and style that show and correct them.
#pragma once

#include <string>
#include <string_view>

#include "cmd/roost-review/table.h"

namespace review {

struct PageInfo {
  std::string table_name;  // shown in the title and used for the export's name
  std::string prefix;      // URL from the page to the table's folder, "" or ending in "/"
};

// survey: the "survey" member's JSON (survey_data.h), or "" for none.
std::string RenderPage(const Table& table, const PageInfo& info, std::string_view survey = {});

// The page's data: {"table", "sep", "rows": [[12 fields, image URL]...],
// "raw": {"line": {"column": base64}}, "survey": {...}} where raw keeps the
// exact bytes of fields that are not valid UTF-8 (their JSON text has U+FFFD
// instead) and survey is there when given.
std::string PageData(const Table& table, const PageInfo& info, std::string_view survey = {});

}  // namespace review
