/*
 * Splits CSV text into records in one forward pass. Next continues from at_, fills one record and
 * leaves at_ behind its record end; ParseCsv calls it until it returns false or an error. The
 * reader keeps only a view, so the text must outlive it.
 */
#include "base/csv_reader.h"

#include <utility>

namespace base {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Moves past one record end at text[*i] (LF, CR or CRLF), if there is one.
void skipRecordEnd(std::string_view text, std::size_t* i) {
  if (*i >= text.size()) return;
  if (text[*i] == '\n') {
    ++*i;
  } else if (text[*i] == '\r') {
    ++*i;
    if (*i < text.size() && text[*i] == '\n') ++*i;
  }
}

}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
  if (text_.starts_with(kBom)) text_.remove_prefix(kBom.size());
}

Result<bool> CsvReader::Next(CsvRecord* record) {
  // Tested before any field is made, which is why the final LF of "a\n" adds no record.
  if (at_ >= text_.size()) return false;
  auto fail = [&](const char* what) {
    // records_ counts finished records, so the one being read is one higher.
    return Fail("csv: record " + std::to_string(records_ + 1) + ": " + what);
  };
  std::size_t fields = 0;
  for (;;) {
    if (fields == record->size()) record->emplace_back();
    std::string& field = (*record)[fields++];
    field.clear();
    if (at_ < text_.size() && text_[at_] == '"') {
      ++at_;
      for (;;) {
        const std::size_t quote = text_.find('"', at_);
        if (quote == std::string_view::npos) return fail("quoted field has no closing quote");
        field.append(text_.substr(at_, quote - at_));
        at_ = quote + 1;
        // A quote right after a quote stands for one quote character: "a""b" in the text gives
        // a"b, and the search goes on behind the pair.
        if (at_ < text_.size() && text_[at_] == '"') {
          field.push_back('"');
          ++at_;
          continue;
        }
        break;
      }
      if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '\r') {
        return fail("text after a closing quote");
      }
    } else {
      // After a trailing comma at_ may equal the text size; the field is then empty, so "a," has
      // two fields.
      const std::size_t end = text_.find_first_of(",\r\n", at_);
      const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
      field.assign(text_.substr(at_, stop - at_));
      at_ = stop;
    }
    if (at_ < text_.size() && text_[at_] == ',') {
      ++at_;
      continue;
    }
    skipRecordEnd(text_, &at_);
    break;
  }
  // Drops strings left over from a longer record read earlier into the same vector.
  record->resize(fields);
  ++records_;
  return true;
}

Result<std::vector<CsvRecord>> ParseCsv(std::string_view text) {
  CsvReader reader(text);
  std::vector<CsvRecord> records;
  for (;;) {
    CsvRecord record;
    auto more = reader.Next(&record);
    if (!more) return Fail(std::move(more.error()));
    if (!*more) return records;
    records.push_back(std::move(record));
  }
}

}  // namespace base
