/*
 * Appends up to two identifying headers to a request, keeping those already there, so calling it
 * twice repeats them.
 */
#include "platform/http/http.hpp"

namespace quorvane::platform::http {

void AddSessionHeaders(Request& request, const std::string& sessionID, const std::string& apiKey) {
  if (!sessionID.empty()) request.Headers.push_back({"X-Test-Session-ID", sessionID});
  if (!apiKey.empty()) request.Headers.push_back({"Authorization", "Bearer " + apiKey});
}

}  // namespace quorvane::platform::http
