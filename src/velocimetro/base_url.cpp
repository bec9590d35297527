#include <curl/curl.h>

#include <memory>

#include "common/format.hpp"
#include "velocimetro/velocimetro.hpp"

namespace quorvane::velocimetro {

namespace {

struct URLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a parsed URL; empty when the URL has none.
std::string urlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, TextDeleter> owned(raw);
  return owned.get();
}

}  // namespace

std::pair<std::string, common::Error> GetBaseURL(const std::string& url) {
  const std::unique_ptr<CURLU, URLDeleter> parsed(curl_url());
  if (!parsed) return {"", common::Errorf("parse %s: sem memória", common::Quote(url))};
  // Any scheme is kept as it is: only the server's own requests decide what they can reach.
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return {"", common::Errorf("parse %s: %s", common::Quote(url), curl_url_strerror(rc))};
  std::string host = urlPart(parsed.get(), CURLUPART_HOST);
  if (const std::string port = urlPart(parsed.get(), CURLUPART_PORT); !port.empty()) host += ":" + port;
  return {urlPart(parsed.get(), CURLUPART_SCHEME) + "://" + host, common::Error()};
}

}  // namespace quorvane::velocimetro
