#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvane::cli {

// The step numbers of the "steps" option, in the order given; pieces that are not
// integers are reported in the log and skipped.
std::vector<std::int64_t> parseSteps(std::string_view raw);

}  // namespace quorvane::cli
