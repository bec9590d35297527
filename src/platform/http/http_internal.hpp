#pragma once

// How the client reads curl's results, kept apart for its own tests.

#include <curl/curl.h>

#include <memory>

#include "platform/http/http.hpp"

namespace quorvane::platform::http {

// Why a transfer failed, from curl's result code and the system's error it kept
// (CURLINFO_OS_ERRNO), never from its message.
FailureCause classifyFailure(CURLcode rc, long osErrno);

// A counter of the transfer's connection, once it has one; none when it cannot be found.
std::shared_ptr<const TransportCounter> countTransport(CURL* easy);

}  // namespace quorvane::platform::http
