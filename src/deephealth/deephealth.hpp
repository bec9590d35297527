#pragma once

#include <vector>

#include "common/error.hpp"
#include "config/config.hpp"
#include "report/report.hpp"

namespace quorvane::deephealth {

// Step 7: every endpoint hit HitCount times through a pool of NumWorkers workers.
common::Result<std::vector<report::DeepHealthResult>> Run(const config::DeepCatalogue& catalogue);

}  // namespace quorvane::deephealth
