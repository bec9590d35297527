#include "apphealth/apphealth.hpp"

namespace quorvane::apphealth {

// The quick check is not built yet: the step reports an empty list.
CheckResult CheckEndpoints(const std::vector<EndpointConfig>&, std::chrono::nanoseconds) { return {}; }

TraceOutcome RunTrace(const std::string&, std::chrono::nanoseconds, const std::string&, const std::string&) {
  return {};
}

}  // namespace quorvane::apphealth
