#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::common {

// What went wrong, set where the error arises so that callers decide by it and never
// by searching the message.
enum class ErrorKind {
  Failure,    // an ordinary failure with nothing more to say
  Timeout,    // a time limit ended the operation
  Cancelled,  // the caller stopped the operation on purpose
  Technical,  // the request could not even be built (a malformed URL, a refused option)
  NotFound,   // the thing asked for does not exist (a file, a program, a name)
  Policy,     // refused by a rule of the client, such as the update's https rule
  TooLarge,   // an answer exceeded the bytes the caller allows
};

// An error value: empty means success. A wrapped error keeps its cause and its kind, so
// that callers can still reach the original failure after context has been added. An error
// returned is handled or dropped on purpose, with a cast to void and the reason beside it.
class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Failure)
      : message_(std::move(message)), kind_(kind), failed_(true) {}

  explicit operator bool() const { return failed_; }
  const std::string& Message() const { return message_; }
  ErrorKind Kind() const { return kind_; }
  bool Is(ErrorKind kind) const { return failed_ && kind_ == kind; }
  // The error this one wraps, or nullptr.
  const Error* Cause() const { return cause_.get(); }

  // "context: cause", of the cause's kind. Wrapping success gives success: there is
  // nothing to explain.
  friend Error Wrap(const Error& cause, std::string_view context);
  // The same, of another kind: context that changes what the failure means.
  friend Error Wrap(const Error& cause, std::string_view context, ErrorKind kind);

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::Failure;
  bool failed_ = false;
  std::shared_ptr<const Error> cause_;
};

Error Wrap(const Error& cause, std::string_view context);
Error Wrap(const Error& cause, std::string_view context, ErrorKind kind);

// Joins a new failure to those gathered so far: "old; new". Either side may be empty.
// The joined error keeps the first failure's kind.
Error AppendError(const Error& gathered, const Error& next);

// A value and the error of the operation that produced it. Where the system keeps what
// was gathered before a failure, Value holds it beside Err. Unpacks with structured
// bindings: auto [value, err] = ...
template <typename T>
struct [[nodiscard]] Result {
  T Value{};
  Error Err;
};

}  // namespace quorvane::common
