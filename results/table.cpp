/*
 * Turns CSV text into a Table and reads table files from disk. ReadTable gets the text from
 * ReadTableText, which refuses oversized and UTF-16 files, and hands it to Table::Parse, which
 * wraps parse so that a failed allocation comes back as an error result. parse finds the header,
 * maps each wanted name to its position in a record, then gives the picked fields of each later
 * record to Add, which appends them to one block of bytes and notes where each ends.
 */
#include "results/table.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "base/csv_reader.h"
#include "base/fs.h"

namespace results {
namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const std::size_t first = s.find_first_not_of(kSpace);
  // Empty or all white space: going on with npos would make substr throw.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool blank(const base::CsvRecord& record) {
  return std::all_of(record.begin(), record.end(),
                     [](const std::string& field) { return field.empty(); });
}

bool isUtf16(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return true;
  // Without a byte-order mark: a NUL in either of the first two bytes, which
  // no CSV text has and UTF-16 gives every ASCII character.
  return text.size() >= 2 && (text[0] == '\0' || text[1] == '\0');
}

}  // namespace

bool Table::Add(std::span<const std::string_view> fields) {
  std::size_t total = 0;
  for (std::size_t c = 0; c < columns_ && c < fields.size(); ++c) total += fields[c].size();
  // bytes_ grows only here and stays within 32 bits, so the subtraction cannot wrap. Checking
  // before the first append leaves the table unchanged on false.
  if (total > std::numeric_limits<std::uint32_t>::max() - bytes_.size()) return false;
  for (std::size_t c = 0; c < columns_; ++c) {
    if (c < fields.size()) bytes_ += fields[c];
    // A missing field still gets an end, equal to the one before it, so it reads as empty and line
    // * columns_ + column stays the right index.
    ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  }
  return true;
}

base::Result<Table> Table::Parse(std::string_view text,
                                 std::span<const std::string_view> wanted) {
  try {
    return parse(text, wanted);
  } catch (const std::bad_alloc&) {
    return base::Fail("out of memory for the table");
  }
}

base::Result<Table> Table::parse(std::string_view text,
                                 std::span<const std::string_view> wanted) {
  base::CsvReader reader(text);
  base::CsvRecord record;
  for (;;) {
    auto more = reader.Next(&record);
    if (!more) return base::Fail(std::move(more.error()));
    if (!*more) return base::Fail("no header record");
    if (!blank(record)) break;
  }
  std::vector<std::size_t> at;  // where each wanted column sits in a record
  for (std::string_view name : wanted) {
    // The search stops at the first match, so of two columns with the same name the left one is
    // read.
    auto it = std::find_if(record.begin(), record.end(),
                           [&](const std::string& field) { return trim(field) == name; });
    if (it == record.end()) return base::Fail("no \"" + std::string(name) + "\" column");
    at.push_back(static_cast<std::size_t>(it - record.begin()));
  }
  // The shortest record that holds every wanted column: positions 3, 2, 1 and 0 give 4. Columns to
  // the right of those may be missing.
  const std::size_t need = at.empty() ? 0 : *std::max_element(at.begin(), at.end()) + 1;

  // Room for every field at once, so the block never grows by copying: the
  // fields' bytes are at most the text's, and a record rarely spans lines.
  Table table(wanted.size());
  table.bytes_.reserve(text.size());
  table.ends_.reserve((static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1) *
                      wanted.size());
  // Views into record's strings, valid only until the next record is read; Add copies the bytes
  // before that.
  std::vector<std::string_view> fields(wanted.size());
  for (;;) {
    auto more = reader.Next(&record);
    if (!more) return base::Fail(std::move(more.error()));
    if (!*more) break;
    if (blank(record)) continue;
    if (record.size() < need) {
      // records() counts the header and skipped blank records too, so after a header and two blank
      // lines the next record is number 4.
      return base::Fail("record " + std::to_string(reader.records()) + " has " +
                        std::to_string(record.size()) + " fields, want at least " +
                        std::to_string(need));
    }
    for (std::size_t c = 0; c < at.size(); ++c) fields[c] = record[at[c]];
    if (!table.Add(fields)) return base::Fail("table too large");
  }
  return table;
}

base::Result<std::string> ReadTableText(const std::string& path) {
  try {
    // A device or FIFO named as a table would be read for ever.
    auto text = base::ReadRegularFile(path, kMaxTableBytes);
    if (!text) return base::Fail(std::move(text.error()));
    // Two layers: the result carries a read error, and the optional inside it is empty when the
    // file is over the limit.
    if (!*text) return base::Fail(path + ": table too large (more than 4 GiB)");
    if (isUtf16(**text)) return base::Fail(path + ": UTF-16 text; save the table as CSV UTF-8");
    return std::move(**text);
  } catch (const std::bad_alloc&) {
    return base::Fail(path + ": out of memory reading the table");
  }
}

base::Result<Table> ReadTable(const std::string& path, std::span<const std::string_view> wanted) {
  auto text = ReadTableText(path);
  if (!text) return base::Fail(std::move(text.error()));
  auto table = Table::Parse(*text, wanted);
  if (!table) return base::Fail(path + ": " + table.error().message);
  return table;
}

}  // namespace results
