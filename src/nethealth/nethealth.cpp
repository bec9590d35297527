#include "nethealth/nethealth.hpp"

namespace quorvane::nethealth {

// The network diagnostics are not built yet: the step reports an empty record and an
// unreachable state network.
RunResult Run(NetworkHealthConfig) { return {}; }

}  // namespace quorvane::nethealth
