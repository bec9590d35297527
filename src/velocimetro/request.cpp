/*
 * Builds a request from method and URL, then adds the deadline, the body source and the session
 * headers. When the first step fails, an empty request goes back with its error and nothing is
 * added.
 */
#include "velocimetro/velocimetro.hpp"

namespace quorvane::velocimetro {

namespace http = platform::http;

common::Result<http::Request> NewRequest(std::optional<std::chrono::steady_clock::time_point> deadline,
                                         const std::string& method, const std::string& url,
                                         const std::string& sessionID, const std::string& apiKey,
                                         http::BodySource body) {
  auto [request, err] = http::NewRequest(method, url);
  if (err) return {http::Request{}, err};
  request.Deadline = deadline;
  request.BodyStream = std::move(body);
  http::AddSessionHeaders(request, sessionID, apiKey);
  return {std::move(request), common::Error()};
}

}  // namespace quorvane::velocimetro
