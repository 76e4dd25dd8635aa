// Where a line's image is: the Folder and Filename columns against a file's
// path, both ways.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace results {

// Folder and Filename of the file at path below folder: its path relative
// to the folder split after the last separator, the directory part without
// that separator ("" for a file directly in the folder).
std::pair<std::string, std::string> FolderAndName(std::string_view folder, std::string_view path);

// The path of a line's image for a table that lives in table_dir: table_dir,
// Folder and Filename joined.
std::string ImagePath(std::string_view table_dir, std::string_view folder,
                      std::string_view filename);

}  // namespace results
