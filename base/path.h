// Path rules of the platform: "/" on Linux; "\" (with "/" accepted on input)
// and volume names on Windows.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace base {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

bool IsSeparator(char c);

// The shortest equivalent path by purely lexical processing: repeated
// separators folded, "." elements removed, "x/.." pairs removed, ".." at the
// root removed; "" becomes ".". On Windows every separator becomes "\".
std::string Clean(std::string_view path);

// a and b joined with one separator and cleaned; empty parts are ignored.
std::string Join(std::string_view a, std::string_view b);

// target relative to base, both cleaned first ("." when they are the same);
// fails when target cannot be made relative to base.
Result<std::string> Rel(std::string_view base, std::string_view target);

// Split after the last separator: dir keeps its trailing separator, file has
// none; a path without a separator has an empty dir.
std::pair<std::string, std::string> Split(std::string_view path);

// The last element's extension: from the final "." to the end, dot included;
// "" when the last element has no dot.
std::string Ext(std::string_view path);

}  // namespace base
