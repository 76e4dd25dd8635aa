/*
 * Assembles a weights file from header text taken as it is and raw floats, or leaves a whole model
 * to nn::Save.
 */
#include "tests/support/weights_file.h"

#include <cstdint>

#include "nn/save.h"

namespace testing_support {

std::string WeightsFile(std::string_view header_json, std::span<const float> floats) {
  std::string out = "BATW1\n";
  uint32_t n = static_cast<uint32_t>(header_json.size());
  // Low byte first on any host: a 300-byte header gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.append(header_json);
  nn::AppendFloats(&out, floats);
  return out;
}

std::string MetaJson(const nn::Meta& meta) { return nn::MetaJson(meta); }

std::string WeightsFileFor(const nn::Weights& weights) { return nn::Save(weights); }

}  // namespace testing_support
