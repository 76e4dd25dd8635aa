// The network: its header, its layers and its dense weights. Built once by
// Load, then only read, by any number of threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "nn/plan_slot.h"

namespace nn {

struct ConvMeta {
  int64_t In = 0;     // input channels
  int64_t Out = 0;    // output channels
  int64_t PoolT = 0;  // pooling factor along time
  int64_t PoolF = 0;  // pooling factor along frequency
};

// The JSON header of a weights file.
struct Meta {
  std::string Version;
  float Scale = 0;
  int64_t Bins = 0;
  std::vector<ConvMeta> Convs;
  int64_t Hidden = 0;
  std::vector<std::string> Outputs;
  std::map<std::string, std::array<float, 2>> Thresholds;  // name -> [no, yes]
};

struct conv {
  ConvMeta meta;
  std::vector<float> w;  // In x Out x 9: ((o * In + c) * 3 + ky) * 3 + kx
  std::vector<float> b;  // Out
};

struct Model {
  Meta meta;
  std::vector<conv> convs;
  std::vector<float> dw;  // feat x Hidden: j * feat + k
  std::vector<float> db;  // Hidden
  std::vector<float> hw;  // len(Outputs) x Hidden: i * Hidden + j
  std::vector<float> hb;  // len(Outputs)
  int64_t feat = 0;       // features per time step entering the dense layer
  int64_t tpool = 1;      // product of all PoolT

  // Facts about the weights that the forward pass works out on first use and
  // keeps; a copy of the Model starts without them. Change no weight of a
  // Model after its first Forward.
  plan_slot plan;

  // The fewest time steps Forward accepts.
  int64_t MinSteps() const { return tpool; }

  // One probability per output, in the order of meta.Outputs, for pixels of
  // steps x Bins bytes. Fails only on a size mismatch:
  // "forward: %d pixels for %d steps × %d bins (min %d steps)".
  base::Result<std::vector<float>> Forward(std::span<const uint8_t> pixels,
                                           int64_t steps) const;
};

// Reads and checks a whole weights file (magic "BATW1\n", JSON header,
// little-endian float arrays).
base::Result<Model> Load(std::span<const uint8_t> bytes);

}  // namespace nn
