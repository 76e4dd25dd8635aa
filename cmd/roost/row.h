// The outcome of classifying one file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace roost {

struct row {
  std::vector<float> p;  // one probability per model output; unusable with err
  std::string layout;    // "w64", "h64", or empty when the file was not read
  std::optional<base::Error> err;
};

}  // namespace roost
