#pragma once

#include <string_view>
#include <utility>

#include "common/error.hpp"
#include "statuspage/statuspage.hpp"

namespace quorvane::statuspage {

// Deepest nesting of objects and arrays accepted from the page; deeper answers are refused
// so that a hostile page cannot exhaust the stack of the tree walk.
inline constexpr int kMaxDepth = 256;

// Decodes the first JSON value of the body (anything after it is ignored) into the page's
// answer: keys match exactly or, failing that, case-insensitively; unknown keys are skipped;
// null leaves a field as it was; a value of the wrong kind is an error.
std::pair<ZabbixResponse, common::Error> decodeResponse(std::string_view body);

}  // namespace quorvane::statuspage
