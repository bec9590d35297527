#include "publicspeedtest/publicspeedtest.hpp"

namespace quorvane::publicspeedtest {

// The public speed test is not built yet: the step reports an empty record.
RunResult Run() { return {}; }

}  // namespace quorvane::publicspeedtest
