// However little memory the system grants, roost ends with a table or with
// one line that says what failed: never an abort. Each cap is tried on a
// small folder; where a cap falls (the threads' stacks, the model, an
// image's pixels) differs from machine to machine, so every cap from too
// little to start up to plenty is tried.
#include <string>

#include "gtest/gtest.h"
#include "tests/robustness/robustness.h"
#include "tests/support/temp_dir.h"

namespace robustness {
namespace {

TEST(MemoryCaps, EveryCapEndsWithATableOrALine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address-space cap does not mix with sanitizers";
#endif
  testing_support::TempDir dir;
  for (int i = 0; i < 40; ++i) {
    dir.WriteFile(std::string("t/f").append(std::to_string(100 + i)).append(".bmp"),
                  testing_support::MakeEx7(300 + 40 * i, i % 2 ? "w64" : "h64",
                                           [i](int64_t s, int b) {
                                             return static_cast<uint8_t>((s * 7 + b * (i + 1)) % 251);
                                           }));
  }
  for (long cap = 8; cap <= 96; cap += 4) {
    const std::string mib = std::to_string(cap);
    SCOPED_TRACE(mib + " MiB");
    const std::string table = dir.Path(std::string("r").append(mib).append(".csv"));
    const Measured m = Roost({"-o", table, dir.Path("t")}, {.timeout_seconds = 60, .address_space_mib = cap});
    EXPECT_TRUE(m.status == 0 || m.status == 1) << m.status << "\n" << m.err;
    EXPECT_EQ(m.err.find("terminate"), std::string::npos) << m.err;
    if (m.status == 0) {
      EXPECT_EQ(Lines(testing_support::ReadWholeFile(table)).size(), 40u);
    }
  }
}

}  // namespace
}  // namespace robustness
