// The mistakes of a labels table that would pass for images: the header
// again inside the table (two tables joined end to end) and one image on
// two lines, which a measure would count twice.
#pragma once

#include <string_view>

#include "base/error.h"

namespace evalmodel {

// Fails with "line N repeats the header; two tables joined end to end? Keep
// one header line" or "lines A and B both name the image F; keep one", lines
// counted as the labels reader counts them (the first after the header is
// line 1). A text the reader refuses passes here, for the reader to refuse.
base::Status CheckRows(std::string_view text);

}  // namespace evalmodel
