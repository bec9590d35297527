#pragma once

#include <string>
#include <vector>

namespace quorvane::testing {

// The texts of the log lines in what was captured of standard error, without their date and time.
std::vector<std::string> LogTexts(const std::string& captured);

}  // namespace quorvane::testing
