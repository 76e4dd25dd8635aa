// CSV records over a BufferedWriter: comma separator, LF record ends.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/buffered_writer.h"
#include "base/error.h"

namespace base {

// True when a field must be written in double quotes: it holds a comma, a
// double quote, CR or LF; its first character has the White_Space property
// (a first byte that begins no valid UTF-8 sequence counts as no white
// space); or it is exactly "\.". An empty field is never quoted.
bool FieldNeedsQuotes(std::string_view field);

// A cell of a CSV file meant for a spreadsheet, made safe to open: one that
// begins with "=", "+", "-", "@", a tab or CR, which a spreadsheet may take
// for a formula, gets a leading apostrophe ("'=1+2"); any other is returned
// as it is. Not for roost's results table, whose bytes are fixed.
std::string NeutraliseFormula(std::string_view cell);

class CsvWriter {
 public:
  explicit CsvWriter(BufferedWriter* out) : out_(out) {}

  // Quoted fields have each double quote doubled; CR and LF stay as they are.
  void Write(std::span<const std::string_view> fields);
  void Write(std::initializer_list<std::string_view> fields) {
    Write(std::span<const std::string_view>(fields.begin(), fields.size()));
  }
  Status Flush() { return out_->Flush(); }

 private:
  BufferedWriter* out_;
};

}  // namespace base
