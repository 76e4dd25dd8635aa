// Running a piece of a test on a thread with a small stack, so that code
// whose stack use grows with its input crashes in the test, not in the field.
#pragma once

#include <cstddef>
#include <functional>

namespace testing_support {

// Runs fn on a new thread with a stack of stack_bytes and waits for it.
// When no such thread can be started the test fails and false is returned.
bool OnSmallStack(const std::function<void()>& fn, std::size_t stack_bytes = 256 * 1024);

}  // namespace testing_support
