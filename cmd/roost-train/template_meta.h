// The network shape a training run starts from: the default model's header,
// or the header of a weights file or of a JSON file.
#pragma once

#include <string>

#include "base/error.h"
#include "nn/model.h"

namespace train {

// The default model's header: version "bat-tiny-v2-exp49-ep7", scale 32,
// 63 bins, four layers, 64 hidden units, outputs LT, ST, Bat and their
// thresholds.
nn::Meta DefaultMeta();

// The Meta of a weights file (one that starts with "BATW") or of a file that
// holds only a JSON header.
base::Result<nn::Meta> ReadTemplate(const std::string& path);

}  // namespace train
