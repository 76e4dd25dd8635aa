// Rendering of arbitrary bytes as a double-quoted, escaped text for messages.
#pragma once

#include <string>
#include <string_view>

namespace base {

// The bytes read as UTF-8, between double quotes: printable characters as
// themselves (\" and \\ escaped), \a \b \f \n \r \t \v, \xNN for other
// control bytes, 0x7F and invalid UTF-8, \uNNNN or \UNNNNNNNN for any other
// non-printable character. Hex digits are lower case.
std::string Quote(std::string_view bytes);

}  // namespace base
