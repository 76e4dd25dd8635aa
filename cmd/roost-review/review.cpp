#include "cmd/roost-review/review.h"

#include <cstdio>

#include "base/fs.h"
#include "base/path.h"
#include "base/replace_file.h"
#include "cmd/roost-review/image_url.h"
#include "cmd/roost-review/page.h"
#include "cmd/roost-review/table.h"

namespace review {
namespace {

// The same lines as roost's own summary, so the two can be compared.
void printSummary(const Table& table, const std::string& page_path) {
  for (const auto& [group, count] : CountGroups(table)) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-15s %d\n", group.c_str(), count);
    std::fputs(line, stderr);
  }
  std::fputs(("wrote " + page_path + "\n").c_str(), stderr);
}

}  // namespace

std::string DefaultPagePath(const std::string& table_path) {
  auto [dir, name] = base::Split(table_path);
  return dir + kDefaultPage;
}

base::Status Review(const std::string& table_path, const std::string& page_path) {
  if (auto own = base::RefuseInputAsOutput(page_path, {table_path}); !own) return own;
  // A device or FIFO named as the table would be read for ever.
  auto bytes = base::ReadRegularFile(table_path);
  if (!bytes) return base::Fail(bytes.error());
  auto table = ParseTable(*bytes);
  if (!table) return base::Fail(table_path + ": " + table.error().message);

  PageInfo info;
  info.table_name = base::Split(table_path).second;
  info.prefix = TablePrefix(page_path, table_path);
  const std::string page = RenderPage(*table, info);

  if (auto written = base::ReplaceWith(page_path, page); !written) return written;
  printSummary(*table, page_path);
  return {};
}

}  // namespace review
