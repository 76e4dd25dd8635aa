// Every tool that reads a table, given what is no table: a sparse file of
// 100 GB, an endless device, a FIFO nobody writes to, and the UTF-16 text a
// spreadsheet saves as "Unicode text". Each is refused at once with one line
// that says why, and nothing is written.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/robustness/robustness.h"
#include "tests/support/temp_dir.h"

namespace robustness {
namespace {

struct Reader {
  std::string name;
  std::vector<std::string> args;  // "TABLE" stands for the table, "OUT" for an output
};

std::vector<Reader> readers(const std::string& weights) {
  return {
      {"roost-review", {"-o", "OUT", "TABLE"}},
      {"roost-sort", {"-o", "OUT", "TABLE"}},
      {"roost-eval", {"-weights", weights, "-labels", "TABLE", "-rows", "OUT"}},
      {"roost-train", {"-labels", "TABLE", "-o", "OUT", "-epochs", "0", "-world", "0"}},
  };
}

TEST(CraftedTables, RefusedAtOnceWithTheReason) {
  testing_support::TempDir dir;
  const std::string sparse = dir.WriteFile("sparse.csv", "");
  ASSERT_EQ(truncate(sparse.c_str(), off_t{100} << 30), 0);
  const std::string fifo = dir.Path("fifo.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string utf16 = dir.WriteFile(
      "utf16.csv", std::string("\xFF\xFE" "F\0o\0l\0d\0e\0r\0,\0", 16));
  const struct {
    std::string table, reason;
  } tables[] = {
      {sparse, sparse + ": table too large (more than 4 GiB)"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {fifo, "read " + fifo + ": not a regular file"},
      {utf16, utf16 + ": UTF-16 text; save the table as CSV UTF-8"},
  };
  const std::string weights = std::string(ROOST_SOURCE_DIR) + "/cmd/roost/default.weights";
  for (const Reader& reader : readers(weights)) {
    for (const auto& t : tables) {
      SCOPED_TRACE(reader.name + " " + t.table);
      const std::string out = dir.Path("out-" + reader.name);
      std::vector<std::string> argv = {ToolBinary(reader.name)};
      for (const std::string& a : reader.args) argv.push_back(a == "TABLE" ? t.table : a == "OUT" ? out : a);
      const Measured m = RunMeasured(argv, {.timeout_seconds = 30, .address_space_mib = 2048});
      EXPECT_EQ(m.status, 1) << m.err;
      EXPECT_EQ(m.err, reader.name + ": " + t.reason + "\n");
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace robustness
