// A results or labels table read back: the fields of the columns a tool
// wants, found by their header names, so a table whose columns a
// spreadsheet moved or added to still reads. Takes what roost writes and
// what a spreadsheet saves (byte-order mark, quoted fields with embedded
// line ends, CRLF). The fields of all lines sit in one block of bytes, so a
// table costs little more memory than its file.
//
// Not safe for concurrent modification; const access from several threads
// is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace results {

class Table {
 public:
  // An empty table of the given number of columns.
  explicit Table(std::size_t columns = 0) : columns_(columns) {}

  // The lines of text, with the fields of the columns named by wanted, in
  // that order. Header names match with white space around them ignored;
  // other columns are dropped; records whose fields are all empty are
  // skipped, before the header too. Errors: "no header record",
  // "no \"NAME\" column", "record N has M fields, want at least K", the CSV
  // reader's "csv: record N: ...", "table too large" past 4 GiB of field
  // bytes, and "out of memory for the table".
  static base::Result<Table> Parse(std::string_view text,
                                   std::span<const std::string_view> wanted);

  std::size_t size() const { return columns_ == 0 ? 0 : ends_.size() / columns_; }
  std::size_t columns() const { return columns_; }

  // Field column of line (both counted from 0, within size() and columns()).
  std::string_view Field(std::size_t line, std::size_t column) const {
    const std::size_t k = line * columns_ + column;
    const std::uint32_t begin = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(bytes_).substr(begin, ends_[k] - begin);
  }

  // Appends a line of columns() fields (extra ones ignored, missing ones
  // empty); false, with nothing added, once the fields would pass 4 GiB.
  bool Add(std::span<const std::string_view> fields);

 private:
  static base::Result<Table> parse(std::string_view text,
                                   std::span<const std::string_view> wanted);

  std::size_t columns_;
  std::string bytes_;                // every field, one after another
  std::vector<std::uint32_t> ends_;  // the end of each field in bytes_
};

// The largest table file any tool reads: the fields of a Table stop at
// 4 GiB, and a larger file would only cost the memory before failing.
inline constexpr std::size_t kMaxTableBytes = std::size_t{4} << 30;

// The text of the table file at path, read the way every tool reads a table.
// Only a regular file is read (a FIFO or device fails without being waited
// on, as base::ReadRegularFile does), at most kMaxTableBytes of it. Besides
// the file-system errors, which name the path themselves: "PATH: table too
// large (more than 4 GiB)", "PATH: out of memory reading the table", and for
// the UTF-16 text a spreadsheet saves as "Unicode text", "PATH: UTF-16 text;
// save the table as CSV UTF-8".
base::Result<std::string> ReadTableText(const std::string& path);

// Reads the file with ReadTableText and parses it as Table::Parse does; a
// parse error reads "PATH: <message>".
base::Result<Table> ReadTable(const std::string& path, std::span<const std::string_view> wanted);

}  // namespace results
