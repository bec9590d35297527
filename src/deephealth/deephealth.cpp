#include "deephealth/deephealth.hpp"

namespace quorvane::deephealth {

// The deep inspection is not built yet: the step reports an empty list.
RunResult Run(const DeepHealthConfig&) { return {}; }

}  // namespace quorvane::deephealth
