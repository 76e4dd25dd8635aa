// The system's reason for the failures the tests provoke, worded as the
// file calls report it: Linux's texts on Linux; on Windows the system's own
// message for the error code, asked for here, so the expectations hold on
// Windows in any wording (and under Wine).
#pragma once

#include <string>

namespace testing_support {

std::string FileNotFound();  // a missing file in an existing folder
std::string PathNotFound();  // a file below a missing folder
std::string DiskFull();      // a write to a full device

// Where a write always fails for want of space: /dev/full. On Windows only
// Wine has it; "" where there is none.
std::string FullDevice();

}  // namespace testing_support
