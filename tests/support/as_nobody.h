// Running a piece of a test as the unprivileged user nobody: tests run as
// root, where permission bits do not bite.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Runs fn in a child process as uid and gid 65534 and returns what fn
// returned ("could not become nobody" if the switch failed). When the test
// is not root, fn simply runs here.
std::string AsNobody(const std::function<std::string()>& fn);

}  // namespace testing_support
