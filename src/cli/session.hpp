#pragma once

#include <string>

#include "common/error.hpp"

namespace quorvane::cli {

struct SessionID {
  std::string Value;  // 32 lower-case hex digits
  common::Error Err;
};

// 16 bytes from the system's secure random source, as hex, high half first.
SessionID generateSessionID();

}  // namespace quorvane::cli
