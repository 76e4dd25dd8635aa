/*
 * Splits a file's path into the Folder and Filename columns and joins them again, leaving the path
 * rules to base.
 */
#include "results/image_path.h"

#include "base/path.h"

namespace results {

std::pair<std::string, std::string> FolderAndName(std::string_view folder, std::string_view path) {
  auto rel = base::Rel(folder, path);
  auto [dir, name] = base::Split(rel ? std::string_view(*rel) : path);
  // "sub/deeper/" becomes "sub/deeper"; the empty test comes first because back() needs a
  // character.
  if (!dir.empty() && base::IsSeparator(dir.back())) dir.pop_back();
  return {std::move(dir), std::move(name)};
}

std::string ImagePath(std::string_view table_dir, std::string_view folder,
                      std::string_view filename) {
  return base::Join(table_dir, base::Join(folder, filename));
}

}  // namespace results
