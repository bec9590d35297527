#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "common/errorf.hpp"
#include "common/text.hpp"
#include "platform/http/http.hpp"
#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {
namespace {

bool isLoopbackHost(const std::string& host) {
  if (common::EqualFold(host, "localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    const std::string literal = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

// The URL's parts; all empty when it cannot be read.
platform::http::URLParts readURL(const std::string& text) { return platform::http::SplitURL(text).Value; }

bool isProtectedURL(const std::string& baseURL) {
  const platform::http::URLParts url = readURL(baseURL);
  if (url.Scheme == "https") return true;
  // Plain http never leaves the machine when the host is loopback (the test servers).
  return url.Scheme == "http" && isLoopbackHost(url.Host);
}

}  // namespace

bool usesHTTPS(const std::string& url) { return readURL(url).Scheme == "https"; }

common::Error checkUpdateURL(const std::string& baseURL) {
  // An executable fetched over plain http, with its digest from the same source, is
  // code nobody has checked: anyone on the path could swap both.
  if (isProtectedURL(baseURL)) return {};
  return common::Wrap(
      common::Errorf(common::ErrorKind::Policy, "a URL do servidor de atualização precisa usar https: %s", baseURL),
      "atualização recusada");
}

}  // namespace quorvane::selfupdater
