#pragma once

#include <string>

#include "report/report.hpp"

namespace quorvane::presenter {

// The catalogue's values the text compares with, as the analysis has them.
struct PresenterSettings {
  std::string SanityCheckURL;  // the quick-check entry that must fail; "" when there is none
};

// The whole text report printed at the end of a run. Cannot fail: missing data shows as
// empty labels or fallback texts.
std::string FormatFullReport(const PresenterSettings& settings, const report::AnalyzedReport& analyzed);

}  // namespace quorvane::presenter
