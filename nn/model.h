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

// The most memory one Forward call may need beyond its pixels: the rows
// that each layer keeps while streaming, one band of convolution output and
// the dense layer's rows (the repacked weights are shared by all calls).
// It does not grow with the number of steps. The default model needs about
// 0.2 MiB; a network needing more than 64 MiB is refused at load, as a file
// of a few megabytes could otherwise ask every worker for gigabytes.
inline constexpr int64_t kWorkspaceLimit = int64_t{64} << 20;

// Reads and checks a whole weights file (magic "BATW1\n", JSON header,
// little-endian float arrays). Beyond the format's checks it refuses a
// network that needs more than kWorkspaceLimit per call: "weights: the
// network needs %d MiB per worker, over the limit of 64 MiB".
base::Result<Model> Load(std::span<const uint8_t> bytes);

}  // namespace nn
