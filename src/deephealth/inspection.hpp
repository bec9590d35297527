#pragma once

#include <chrono>
#include <cstdint>

#include "common/error.hpp"
#include "deephealth/deephealth.hpp"
#include "report/report.hpp"

namespace quorvane::deephealth {

// The numbers a run actually uses once the fallbacks for non-positive settings are applied.
struct Settings {
  std::int64_t Workers = 0;
  std::int64_t Hits = 0;
  std::chrono::nanoseconds Pause{0};
};

Settings effectiveSettings(const config::DeepCatalogue& catalogue);

// One endpoint's series: an unrecorded warm-up request, then `hits` recorded ones with `pause`
// between them. Only a URL that cannot form a request is an error; its series is still given,
// every hit failing with that error.
common::Result<report::DeepHealthResult> inspectEndpoint(const config::DeepCheckEntry& endpoint, std::int64_t hits,
                                                         std::chrono::nanoseconds pause);

}  // namespace quorvane::deephealth
