// The review page: one self-contained HTML file with the table's lines as
// JSON data, and the script and style that show and correct them.
#pragma once

#include <string>

#include "cmd/roost-review/table.h"

namespace review {

struct PageInfo {
  std::string table_name;  // shown in the title and used for the export's name
  std::string prefix;      // URL from the page to the table's folder, "" or ending in "/"
};

std::string RenderPage(const Table& table, const PageInfo& info);

// The page's data: {"table", "sep", "rows": [[12 fields, image URL]...],
// "raw": {"line": {"column": base64}}} where raw keeps the exact bytes of
// fields that are not valid UTF-8 (their JSON text has U+FFFD instead).
std::string PageData(const Table& table, const PageInfo& info);

}  // namespace review
