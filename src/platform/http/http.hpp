#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::http {

struct Header {
  std::string Name;
  std::string Value;
};

struct Request {
  std::string Method = "GET";
  std::string URL;
  std::vector<Header> Headers;
  std::string Body{};  // sent as is with POST (may be empty); other methods send none
};

struct Response {
  int StatusCode = 0;
  std::string Body;  // the whole body, read before the exchange ends
};

struct ClientOptions {
  // Limit for one whole exchange: connection, request and reading the body. Zero: no limit.
  std::chrono::nanoseconds Timeout{0};
  // Follow up to 10 redirects; otherwise the redirect answer itself is returned.
  bool FollowRedirects = true;
  // Follow redirects to https addresses only: a redirect to plain http fails the exchange.
  bool HTTPSRedirectsOnly = false;
  // When off, every request asks the server to close the connection afterwards.
  bool KeepAlive = true;
  // Honour http_proxy, https_proxy and no_proxy; when off, always connect directly.
  bool ProxyFromEnvironment = true;
};

// Checks that a URL can be sent; the error reads `parse "<url>": <reason>`.
common::Error ValidateURL(const std::string& url);

// A request for the URL, or the ValidateURL error when it cannot be built.
std::pair<Request, common::Error> NewRequest(std::string method, std::string url);

// An HTTP(S) client with fixed options. Safe to use from several threads at once:
// each exchange has its own transfer. Certificates are always verified; SSL_CERT_FILE
// and SSL_CERT_DIR, when set, name the trusted certificates.
class Client {
 public:
  explicit Client(ClientOptions options = {});

  const ClientOptions& Options() const { return options_; }

  // Sends the request and collects the answer. Any HTTP status is a response, not an error;
  // a failed exchange gives `Get "<url>": <reason>` (the method with only its first letter
  // in capitals).
  std::pair<Response, common::Error> Do(const Request& request) const;
  std::pair<Response, common::Error> Get(const std::string& url) const;

 private:
  ClientOptions options_;
};

// True when the error is an exchange that ran out of time.
bool IsTimeout(const common::Error& err);

}  // namespace quorvane::platform::http
