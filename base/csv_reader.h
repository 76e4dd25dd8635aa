// Reading CSV text (RFC 4180) back into records: comma separator, fields in
// double quotes with doubled quotes inside and CR or LF kept as written.
// Accepts what CsvWriter writes and what a spreadsheet saves: an optional
// UTF-8 byte-order mark and LF, CRLF or lone CR record ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

using CsvRecord = std::vector<std::string>;

// Every record of text, in order. A final record end is optional and adds no
// empty record; a blank line in between is a record of one empty field. A
// double quote inside an unquoted field is kept as a plain character.
// Errors read "csv: record N: <what>" with N counted from 1.
Result<std::vector<CsvRecord>> ParseCsv(std::string_view text);

}  // namespace base
