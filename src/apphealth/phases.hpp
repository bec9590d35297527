#pragma once

#include <chrono>
#include <string>

#include "platform/http/http.hpp"
#include "report/report.hpp"

#include "apphealth/apphealth.hpp"

namespace quorvane::apphealth {

// True when the URL's host is an IPv4 or bracketed IPv6 address: no name is resolved then,
// although curl still reports a tiny name-lookup time.
bool hostIsIPLiteral(const std::string& url);

// The phases of one exchange from curl's timers (offsets from the exchange's start) and the
// total measured by our own clock; a phase whose ends were not both reached is 0.
report::TraceResult tracePhases(const platform::http::Timings& timers, std::chrono::nanoseconds total,
                                bool nameResolved);

// What the answer, or the failure, of an exchange to url shows beyond its phases.
ExchangeFacts exchangeFacts(const std::string& url, const platform::http::Response& response, bool failed);

}  // namespace quorvane::apphealth
