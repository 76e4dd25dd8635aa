#include "base/csv_reader.h"

#include <utility>

namespace base {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Moves past one record end at text[*i] (LF, CR or CRLF); false if there is none.
bool skipRecordEnd(std::string_view text, std::size_t* i) {
  if (*i >= text.size()) return false;
  if (text[*i] == '\n') {
    ++*i;
    return true;
  }
  if (text[*i] == '\r') {
    ++*i;
    if (*i < text.size() && text[*i] == '\n') ++*i;
    return true;
  }
  return false;
}

}  // namespace

Result<std::vector<CsvRecord>> ParseCsv(std::string_view text) {
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  std::vector<CsvRecord> records;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string where = "csv: record " + std::to_string(records.size() + 1) + ": ";
    CsvRecord record;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) return Fail(where + "quoted field has no closing quote");
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field.push_back(text[i++]);
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
          return Fail(where + "text after a closing quote");
        }
      } else {
        const std::size_t end = text.find_first_of(",\r\n", i);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        field.assign(text.substr(i, stop - i));
        i = stop;
      }
      record.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      skipRecordEnd(text, &i);
      break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace base
