/*
 * Quotes the fields that need it, joins them into one line per record and hands that line to the
 * BufferedWriter, whose failures show at Flush.
 */
#include "base/csv.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace base {

bool FieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // Only the first character counts: " x" is quoted, "x " is not.
  Rune first = DecodeRune(field);
  return first.rune != kInvalidRune && IsWhiteSpace(first.rune);
}

void CsvWriter::Write(std::span<const std::string_view> fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    std::string_view field = fields[i];
    if (!FieldNeedsQuotes(field)) {
      line.append(field);
      continue;
    }
    line.push_back('"');
    for (char c : field) {
      if (c == '"') line.push_back('"');
      line.push_back(c);
    }
    line.push_back('"');
  }
  // A record without fields and one with a single empty field both come out as a blank line.
  line.push_back('\n');
  out_->Write(line);
}

std::string NeutraliseFormula(std::string_view cell) {
  if (!cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos) {
    return "'" + std::string(cell);
  }
  return std::string(cell);
}

}  // namespace base
