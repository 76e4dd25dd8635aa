// Errors are values: one lower-case line, optionally tagged with a sentinel
// so that a caller can tell a family of errors apart without parsing text.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

// A sentinel names a family of errors; errors point at it by address.
struct Sentinel {
  const char* message;
};

struct Error {
  std::string message;
  const Sentinel* kind = nullptr;

  bool Is(const Sentinel& sentinel) const { return kind == &sentinel; }
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected(std::move(error));
}

}  // namespace base
