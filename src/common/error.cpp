/*
 * Builds new errors out of existing ones, either by adding context or by joining two texts.
 */
#include "common/error.hpp"

namespace quorvane::common {

Error Wrap(const Error& cause, std::string_view context) { return Wrap(cause, context, cause.Kind()); }

Error Wrap(const Error& cause, std::string_view context, ErrorKind kind) {
  if (!cause) return Error();
  Error wrapped(std::string(context) + ": " + cause.Message(), kind);
  // The cause is copied, so the wrapped error outlives the caller's.
  wrapped.cause_ = std::make_shared<const Error>(cause);
  return wrapped;
}

Error AppendError(const Error& gathered, const Error& next) {
  if (!gathered) return next;
  if (!next) return gathered;
  // Only the messages are joined; neither side's cause is carried over.
  return Error(gathered.Message() + "; " + next.Message(), gathered.Kind());
}

}  // namespace quorvane::common
