// Relative URLs from the review page to the images of a results table.
#pragma once

#include <string>
#include <string_view>

namespace review {

// One path segment percent-encoded byte by byte: letters, digits and "-._~"
// stay, everything else (separators, "%", "#", "?", non-ASCII) becomes %XX.
std::string EncodeSegment(std::string_view segment);

// A path (with the platform's separators) as URL segments joined by "/",
// each encoded; empty segments are dropped.
std::string EncodePath(std::string_view path);

// The URL of an image: prefix (the table's folder as seen from the page,
// "" or ending in "/"), then Folder's levels, then Filename.
std::string ImageUrl(std::string_view prefix, std::string_view folder, std::string_view filename);

// The prefix for a page written at page_path that reaches folder: "" when
// the page is in it, a relative path such as "../runs/" otherwise, or a
// file:// URL when no relative path exists.
std::string FolderPrefix(const std::string& page_path, const std::string& folder);

// The prefix for a page written at page_path that shows the table at
// table_path: "" when both are in one folder, a relative path such as
// "../runs/" otherwise, or a file:// URL when no relative path exists.
std::string TablePrefix(const std::string& page_path, const std::string& table_path);

}  // namespace review
