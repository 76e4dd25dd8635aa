#include "cmd/roost-review/image_url.h"

#include <filesystem>
#include <system_error>

#include "base/path.h"

namespace review {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

// When the absolute path can't be determined, the path is returned as it was given.
std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  return ec ? path : base::Clean(abs.string());
}

std::string folderOf(const std::string& path) {
  auto [dir, name] = base::Split(path);
  return base::Clean(dir.empty() ? "." : dir);
}

}  // namespace

std::string EncodeSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Reading bytes as unsigned keeps c >> 4 within 0 to 15 for bytes from 0x80 up, so it is a valid
  // index into kHex.
  for (unsigned char c : segment) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string EncodePath(std::string_view path) {
  std::string out;
  size_t start = 0;
  // The loop runs one past the end so that the end closes the last segment as a separator would.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !base::IsSeparator(path[i])) continue;
    if (i > start) {
      if (!out.empty()) out.push_back('/');
      out += EncodeSegment(path.substr(start, i - start));
    }
    start = i + 1;
  }
  return out;
}

std::string ImageUrl(std::string_view prefix, std::string_view folder, std::string_view filename) {
  std::string url(prefix);
  std::string levels = EncodePath(folder);
  if (!levels.empty()) url += levels + "/";
  return url + EncodeSegment(filename);
}

std::string FolderPrefix(const std::string& page_path, const std::string& folder) {
  const std::string page_dir = absolute(folderOf(page_path));
  const std::string target = absolute(base::Clean(folder.empty() ? "." : folder));
  auto rel = base::Rel(page_dir, target);
  // The dots of ".." are unreserved and pass through EncodePath unchanged.
  if (rel) return *rel == "." ? "" : EncodePath(*rel) + "/";
  // Another volume on Windows: only an absolute URL reaches it.
  const bool drive = target.size() >= 2 && target[1] == ':';
  std::string url = "file:///";
  if (drive) url += target.substr(0, 2) + "/";
  const std::string rest = EncodePath(drive ? target.substr(2) : target);
  return rest.empty() ? url : url + rest + "/";
}

std::string TablePrefix(const std::string& page_path, const std::string& table_path) {
  return FolderPrefix(page_path, folderOf(table_path));
}

}  // namespace review
