#pragma once

// The status labels and the grading conventions every rule of the analysis shares.

#include <string_view>

#include "report/report.hpp"

namespace quorvane::analysis {

using report::StatusIndicator;

using report::kBad;
using report::kDivergence;
using report::kGood;
using report::kInfo;
using report::kReachable;
using report::kUnreachable;
using report::kWarning;

// More is worse: bad at or above `bad`, else warning at or above `warn`, else good.
StatusIndicator getStatus(double value, double warn, double bad);

// Less is worse (throughputs): bad below `bad`, else warning below `warn`, else good.
StatusIndicator getStatusHigherIsBetter(double value, double warn, double bad);

// The worse of two labels; information and the empty label count as good.
StatusIndicator getWorseStatus(std::string_view a, std::string_view b);

}  // namespace quorvane::analysis
