// JSON text that can sit inside an HTML <script> element: nothing in it can
// close the element or start markup.
#pragma once

#include <string>
#include <string_view>

namespace review {

// Appends bytes as a JSON string in double quotes. Invalid UTF-8 becomes
// U+FFFD, one per invalid byte; control characters, "<", ">", "&", U+2028
// and U+2029 are written as \u escapes.
void AppendJsonString(std::string* out, std::string_view bytes);

// True when bytes are valid UTF-8, so the JSON string holds them exactly.
bool IsValidUtf8(std::string_view bytes);

// Standard base64 with padding, for bytes that are not valid UTF-8.
std::string Base64(std::string_view bytes);

}  // namespace review
