#include "sysmetrics/sysmetrics.hpp"

namespace quorvane::sysmetrics {

// The host-metrics collection is not built yet: the step reports an empty record.
MetricsResult GetMetrics() { return {}; }

}  // namespace quorvane::sysmetrics
