#pragma once

#include <string>

#include "report/report.hpp"

namespace quorvane::presenter {

// The whole text report printed at the end of a run. Cannot fail: missing data shows as
// empty labels or fallback texts.
std::string FormatFullReport(const report::AnalyzedReport& analyzed);

}  // namespace quorvane::presenter
