#pragma once

#include "report/report.hpp"

namespace quorvane::preflight {

// Step 0: which of the system tools the later steps rely on are installed.
report::Capabilities Check();

}  // namespace quorvane::preflight
