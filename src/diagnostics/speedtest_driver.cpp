#include "diagnostics/speedtest_driver.hpp"

#include "platform/http/http.hpp"

namespace quorvane::diagnostics {

// The speed-test client is not built yet: the steps report an empty record.
VelocimetroOutcome runVelocimetroSuite(const std::string&, const std::string&, const std::string&) { return {}; }

bool quickCheckVelocimetro(const std::string& url, std::chrono::nanoseconds timeout) {
  namespace http = platform::http;
  const http::Client client({.Timeout = timeout});
  for (const char* method : {"HEAD", "GET"}) {
    auto [request, buildErr] = http::NewRequest(method, url);
    if (buildErr) return false;
    if (auto [response, err] = client.Do(request); !err) return true;
  }
  return false;
}

}  // namespace quorvane::diagnostics
