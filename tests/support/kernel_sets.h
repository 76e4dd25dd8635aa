// Runs a parameterised test once per kernel set of the forward pass, each
// forced in turn; a set that this machine cannot run is skipped, by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "nn/kernels.h"

namespace testing_support {

class ForcedKernels : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const nn::KernelSet* set = nn::UsableKernels(GetParam());
    if (set == nullptr) GTEST_SKIP() << "the " << GetParam() << " kernels do not run here";
    nn::ForceKernels(set);
  }
  void TearDown() override { nn::ForceKernels(nullptr); }
};

inline const char* const kKernelSetNames[] = {"baseline", "avx2", "avx512"};

inline std::string KernelSetName(const testing::TestParamInfo<const char*>& info) {
  return info.param;
}

}  // namespace testing_support
