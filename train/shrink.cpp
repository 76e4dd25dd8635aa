#include "train/shrink.h"

namespace train {

void ShrinkToward(std::span<const float> start, double share, std::span<float> params) {
  if (share == 1) return;  // in double the sum could still round off a far-off value's last bit
  for (size_t i = 0; i < params.size(); i++) {
    const double from = start[i];
    params[i] = static_cast<float>(from + share * (static_cast<double>(params[i]) - from));
  }
}

}  // namespace train
