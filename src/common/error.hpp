#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/printf.h>

namespace quorvane::common {

// An error value: empty means success. A wrapped error keeps its cause, so that
// callers can still reach the original failure after context has been added.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)), failed_(true) {}

  explicit operator bool() const { return failed_; }
  const std::string& Message() const { return message_; }
  // The error this one wraps, or nullptr.
  const Error* Cause() const { return cause_.get(); }

  // "context: cause". Wrapping success gives success: there is nothing to explain.
  friend Error Wrap(const Error& cause, std::string_view context);

 private:
  std::string message_;
  bool failed_ = false;
  std::shared_ptr<const Error> cause_;
};

Error Wrap(const Error& cause, std::string_view context);

// Builds an error from a printf-style format.
template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
  return Error(fmt::sprintf(format, args...));
}

// Joins a new failure to those gathered so far: "old; new". Either side may be empty.
Error AppendError(const Error& gathered, const Error& next);

}  // namespace quorvane::common

template <>
struct fmt::formatter<quorvane::common::Error> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const quorvane::common::Error& err, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(err.Message(), ctx);
  }
};
