#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <memory>
#include <string>

#include <curl/curl.h>

#include "selfupdater/updater.hpp"

namespace quorvane::selfupdater {
namespace {

struct URLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, TextDeleter>;

// One part of the URL as curl reads it (scheme and host come lower-cased), or "".
std::string urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return {};
  const CurlText text(raw);
  return text.get();
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isLoopbackHost(const std::string& host) {
  if (lowerCase(host) == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr v6{};
    const std::string literal = host.substr(1, host.size() - 2);
    return inet_pton(AF_INET6, literal.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

struct URLParts {
  std::string Scheme;  // lower-cased; empty when the URL cannot be read
  std::string Host;
};

URLParts readURL(const std::string& text) {
  const std::unique_ptr<CURLU, URLDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return {};
  return {lowerCase(urlPart(url.get(), CURLUPART_SCHEME)), urlPart(url.get(), CURLUPART_HOST)};
}

bool isProtectedURL(const std::string& baseURL) {
  const URLParts url = readURL(baseURL);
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
  return common::Wrap(common::Errorf("a URL do servidor de atualização precisa usar https: %s", baseURL),
                      "atualização recusada");
}

}  // namespace quorvane::selfupdater
