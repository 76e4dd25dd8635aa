// The network: the weights as a file holds them, and the Model that runs
// them, compiled once from checked weights and then only read, by any number
// of threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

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

// Everything a weights file holds, as plain values: what Load reads, Save
// writes and the trainer fills in. Nothing runs on it until Compile.
struct Weights {
  Meta meta;
  std::vector<conv> convs;  // meta.Convs with their arrays
  std::vector<float> dw;    // feat x Hidden: j * feat + k
  std::vector<float> db;    // Hidden
  std::vector<float> hw;    // len(Outputs) x Hidden: i * Hidden + j
  std::vector<float> hb;    // len(Outputs)
  int64_t feat = 0;         // features per time step entering the dense layer
  int64_t tpool = 1;        // product of all PoolT
};

// The most memory one Forward call may need beyond its pixels: the rows
// that each layer keeps while streaming, one band of convolution output and
// the dense layer's rows (the repacked weights are shared by all calls).
// It does not grow with the number of steps. The default model needs 172
// KiB; a network needing more than 64 MiB is refused, as a file of a few
// megabytes could otherwise ask every worker for gigabytes.
inline constexpr int64_t kWorkspaceLimit = int64_t{64} << 20;

struct Plan;

// A network ready to run: its weights checked and repacked for the kernels
// once, by Compile (or Load), and never changed after. Copies share them; a
// moved-from Model may only be assigned to or destroyed. Every method may be
// called by any number of threads at once.
class Model {
 public:
  const Weights& weights() const { return *weights_; }
  const Meta& meta() const { return weights_->meta; }

  // The fewest time steps Forward accepts: tpool.
  int64_t MinSteps() const { return weights_->tpool; }

  // One probability per output, in the order of meta().Outputs, for pixels
  // of steps x Bins bytes. Fails only on a size mismatch:
  // "forward: %d pixels for %d steps × %d bins (min %d steps)".
  base::Result<std::vector<float>> Forward(std::span<const uint8_t> pixels,
                                           int64_t steps) const;

  // The weights as the kernels read them (plan.h), for the forward pass.
  const Plan& plan() const { return *plan_; }

 private:
  friend base::Result<Model> Compile(Weights weights);
  Model(std::shared_ptr<const Weights> weights, std::shared_ptr<const Plan> plan)
      : weights_(std::move(weights)), plan_(std::move(plan)) {}

  std::shared_ptr<const Weights> weights_;
  std::shared_ptr<const Plan> plan_;
};

// Checks that the arrays have the sizes meta gives them and that feat and
// tpool follow from it, then repacks the weights. Fails with a "weights:"
// message, among them, for a network that needs more than kWorkspaceLimit
// per call: "weights: the network needs %d MiB per worker, over the limit
// of 64 MiB". Thresholds are not looked at.
base::Result<Model> Compile(Weights weights);

// Reads and checks a whole weights file (magic "BATW1\n", JSON header,
// little-endian float arrays, thresholds for every output), then compiles it.
base::Result<Model> Load(std::span<const uint8_t> bytes);

}  // namespace nn
