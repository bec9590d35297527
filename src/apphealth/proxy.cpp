#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "apphealth/apphealth.hpp"
#include "platform/http/http.hpp"

namespace quorvane::apphealth {

namespace {

namespace http = platform::http;

constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
constexpr const char* kProbeContext = "requisição pelo proxy do ambiente";

// Where the proxy is, read as curl reads it.
struct ProxyAddress {
  std::string URL;  // with a scheme: curl takes a proxy without one for http
  std::string Host;
  std::int64_t Port = 0;
  bool Usable = false;  // a URL of a scheme that curl can use as a proxy
};

std::int64_t defaultPort(std::string_view scheme) {
  if (scheme.starts_with("socks")) return 1080;
  return scheme == "https" ? 443 : 80;
}

// The parser's error is dropped: it would show the value, credentials and all.
ProxyAddress proxyAddress(const std::string& value) {
  ProxyAddress address;
  address.URL = value.find("://") == std::string::npos ? "http://" + value : value;
  const auto [parts, err] = http::SplitURL(address.URL);
  if (err || parts.Host.empty()) return address;
  address.Host = parts.Host;
  const bool known = std::find(kProxySchemes.begin(), kProxySchemes.end(), parts.Scheme) != kProxySchemes.end();
  address.Usable = known;
  if (!parts.Port.empty()) {
    // curl has checked that the port is a number from 0 to 65535.
    const auto [end, ec] = std::from_chars(parts.Port.data(), parts.Port.data() + parts.Port.size(), address.Port);
    if (ec != std::errc()) address.Port = 0;
  } else if (known) {
    address.Port = defaultPort(parts.Scheme);
  }
  return address;
}

}  // namespace

std::optional<report::ProxySettings> DescribeProxy(const ProxyConfig& proxy) {
  if (proxy.Variables.empty()) return std::nullopt;
  report::ProxySettings settings;
  settings.Variables = proxy.Variables;
  if (!proxy.URL.empty()) {
    const ProxyAddress address = proxyAddress(proxy.URL);
    settings.Host = address.Host;
    settings.Port = address.Port;
  }
  return settings;
}

report::ProxyProbe ProbeThroughProxy(const ProxyConfig& proxy, const std::string& url,
                                     std::chrono::nanoseconds timeout) {
  report::ProxyProbe probe;
  probe.URL = url;
  const ProxyAddress address = proxyAddress(proxy.URL);
  if (!address.Usable) {
    probe.Error = std::string(kProbeContext) + ": endereço do proxy inválido ou de esquema não suportado";
    return probe;
  }
  auto [request, buildErr] = http::NewRequest("GET", url);
  if (buildErr) {
    probe.Error = common::Wrap(buildErr, kProbeContext).Message();
    return probe;
  }
  request.ReadBody = http::BodyReading::HeadersOnly;
  const http::Client client(http::ClientOptions{
      .Timeout = timeout,
      .FollowRedirects = false,
      .HTTPSRedirectsOnly = false,
      .KeepAlive = false,
      .ProxyFromEnvironment = false,
      .Proxy = address.URL,
  });
  const auto start = std::chrono::steady_clock::now();
  const auto [response, err] = client.Do(request);
  probe.TotalTime = std::chrono::steady_clock::now() - start;
  probe.StatusCode = response.StatusCode;
  if (err) probe.Error = common::Wrap(err, kProbeContext).Message();
  return probe;
}

}  // namespace quorvane::apphealth
