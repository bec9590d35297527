#pragma once

// Printf-style errors, and an Error as an argument of the printf-style formats ("%v",
// "%s"). Kept apart from error.hpp so that the many files that only pass errors along
// do not compile {fmt}'s printf machinery.

#include <string_view>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "common/error.hpp"

namespace quorvane::common {

template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
  return Error(fmt::sprintf(format, args...));
}

// The same, of a stated kind.
template <typename... Args>
Error Errorf(ErrorKind kind, std::string_view format, const Args&... args) {
  return Error(fmt::sprintf(format, args...), kind);
}

}  // namespace quorvane::common

template <>
struct fmt::formatter<quorvane::common::Error> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const quorvane::common::Error& err, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(err.Message(), ctx);
  }
};
