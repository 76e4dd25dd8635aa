// Fields through base::CsvWriter and back. The first input byte separates
// fields, the second separates records, the third picks the write buffer's
// size; the rest is the fields. What is written to a real file must read
// back, by the plain RFC 4180 reader below, as the same records, and each
// field must be quoted exactly when the quoting rule asks for it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/buffered_writer.h"
#include "base/csv.h"
#include "base/fs.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "csv_fuzz: %s\n", what.c_str());
  std::abort();
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool cont(std::string_view s, std::size_t i) {
  return i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80;
}

// The first character when it is valid UTF-8 of at most three bytes, else
// -1 (every white space character lies below U+10000).
long firstRune(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<long>(static_cast<uint8_t>(s[i])); };
  const long lead = b(0);
  if (lead < 0x80) return lead;
  if (lead >= 0xC2 && lead <= 0xDF && cont(s, 1)) return (lead & 0x1F) << 6 | (b(1) & 0x3F);
  if (lead >= 0xE0 && lead <= 0xEF && cont(s, 1) && cont(s, 2)) {
    if (lead == 0xE0 && b(1) < 0xA0) return -1;  // overlong
    if (lead == 0xED && b(1) > 0x9F) return -1;  // surrogate
    return (lead & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  }
  return -1;
}

bool whiteSpace(long r) {
  return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

bool plainNeedsQuotes(std::string_view f) {
  if (f.empty()) return false;
  return f == "\\." || f.find_first_of(",\"\r\n") != std::string_view::npos ||
         whiteSpace(firstRune(f));
}

struct Field {
  std::string text;
  bool quoted = false;
};

// Records end with LF; a quoted field doubles its quotes and may hold
// anything; a bare field holds no comma, quote, CR or LF.
std::vector<std::vector<Field>> plainRead(std::string_view t) {
  std::vector<std::vector<Field>> records;
  std::size_t i = 0;
  while (i < t.size()) {
    std::vector<Field> record;
    for (;;) {
      Field f;
      if (i < t.size() && t[i] == '"') {
        f.quoted = true;
        for (++i;; ++i) {
          if (i >= t.size()) fail("quoted field runs to the end");
          if (t[i] != '"') {
            f.text.push_back(t[i]);
          } else if (i + 1 < t.size() && t[i + 1] == '"') {
            f.text.push_back('"');
            ++i;
          } else {
            ++i;
            break;
          }
        }
      } else {
        while (i < t.size() && t[i] != ',' && t[i] != '\n') {
          if (t[i] == '"' || t[i] == '\r') fail("quote or CR in a bare field");
          f.text.push_back(t[i++]);
        }
      }
      record.push_back(std::move(f));
      if (i >= t.size()) fail("record without its line feed");
      if (t[i++] == '\n') break;
      if (t[i - 1] != ',') fail("junk after a closing quote");
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::string readBack(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) fail("cannot reopen " + path);
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

const std::string& scratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/csv_fuzz." + std::to_string(getpid());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const char field_sep = static_cast<char>(data[0]), record_sep = static_cast<char>(data[1]);
  const std::size_t buffer = data[2] == 0 ? 4096 : data[2];
  const std::string_view body(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::vector<std::vector<std::string_view>> records;
  for (std::string_view line : split(body, record_sep)) records.push_back(split(line, field_sep));

  auto file = base::OutputFile::Create(scratchPath());
  if (!file) fail(file.error().message);
  {
    base::BufferedWriter out(&*file, buffer);
    base::CsvWriter csv(&out);
    for (const auto& fields : records) csv.Write(fields);
    if (auto flushed = csv.Flush(); !flushed) fail(flushed.error().message);
  }
  if (auto closed = file->Close(); !closed) fail(closed.error().message);
  const std::string text = readBack(scratchPath());
  unlink(scratchPath().c_str());

  const auto back = plainRead(text);
  if (back.size() != records.size()) fail("record count changed");
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (back[r].size() != records[r].size()) fail("field count changed in a record");
    for (std::size_t i = 0; i < records[r].size(); ++i) {
      const std::string_view field = records[r][i];
      if (back[r][i].text != field) fail("a field did not read back as written");
      const bool want = plainNeedsQuotes(field);
      if (base::FieldNeedsQuotes(field) != want) fail("FieldNeedsQuotes disagrees");
      if (back[r][i].quoted != want) fail("a field was quoted against the rule");
    }
  }
  return 0;
}
