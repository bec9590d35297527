#pragma once

#include <optional>

#include "platform/http/http.hpp"
#include "report/report.hpp"

namespace quorvane::report {

// The record of what a speed test's two transfers saw of the link, ungraded (the analysis grades it
// against the idle latency). A transfer that measured no rate shows nothing; none when neither did.
std::optional<UnderLoad> SummarizeUnderLoad(double downloadMbps, const platform::http::TransferLoad& download,
                                            double uploadMbps, const platform::http::TransferLoad& upload);

}  // namespace quorvane::report
