#pragma once

#include <string>

#include "common/error.hpp"

namespace quorvane::cli {

// 16 bytes from the system's secure random source, as 32 lower-case hex digits, high half first.
common::Result<std::string> generateSessionID();

}  // namespace quorvane::cli
