#pragma once

// How the client reads curl's results, kept apart for its own tests.

#include <curl/curl.h>

#include "platform/http/http.hpp"

namespace quorvane::platform::http {

// Why a transfer failed, from curl's result code and the system's error it kept
// (CURLINFO_OS_ERRNO), never from its message.
FailureCause classifyFailure(CURLcode rc, long osErrno);

}  // namespace quorvane::platform::http
