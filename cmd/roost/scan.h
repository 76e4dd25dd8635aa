// Listing the image files below the folder argument.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace roost {

// Every file below root whose extension is ".bmp" in any letter case (names
// starting with "._" skipped), sorted by bytes. Links are listed as files and
// never entered; the root itself is followed only when it ends in a
// separator. The first error of the walk ends the scan.
base::Result<std::vector<std::string>> findBmps(const std::string& root);

}  // namespace roost
