// Reading CSV text (RFC 4180) back into records: comma separator, fields in
// double quotes with doubled quotes inside and CR or LF kept as written.
// Accepts what CsvWriter writes and what a spreadsheet saves: an optional
// UTF-8 byte-order mark and LF, CRLF or lone CR record ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

using CsvRecord = std::vector<std::string>;

// The records of a text one at a time, so that a large table is never held
// twice. A final record end is optional and adds no empty record; a blank
// line in between is a record of one empty field. A double quote inside an
// unquoted field is kept as a plain character. Errors read
// "csv: record N: <what>" with N counted from 1.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text);

  // Puts the next record in *record (reusing its strings) and returns true;
  // returns false at the end of the text.
  Result<bool> Next(CsvRecord* record);

  // How many records Next has given so far.
  std::size_t records() const { return records_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t records_ = 0;
};

// Every record of text, in order, as CsvReader gives them.
Result<std::vector<CsvRecord>> ParseCsv(std::string_view text);

}  // namespace base
