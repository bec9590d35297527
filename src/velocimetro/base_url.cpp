#include "platform/http/http.hpp"
#include "velocimetro/velocimetro.hpp"

namespace quorvane::velocimetro {

common::Result<std::string> GetBaseURL(const std::string& url) {
  // Any scheme is kept as it is: only the server's own requests decide what they can reach.
  auto [parts, err] = platform::http::SplitURL(url);
  if (err) return {"", err};
  const std::string host = parts.Port.empty() ? parts.Host : parts.Host + ":" + parts.Port;
  return {parts.Scheme + "://" + host, common::Error()};
}

}  // namespace quorvane::velocimetro
