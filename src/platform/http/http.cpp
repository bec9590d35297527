#include "platform/http/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/format.hpp"

namespace quorvane::platform::http {

namespace {

constexpr long kMaxRedirects = 10;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct URLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// "GET" -> "Get": how a failed exchange names its method.
std::string methodLabel(const std::string& method) {
  std::string label = method;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    label[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return label;
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* userdata) {
  static_cast<std::string*>(userdata)->append(data, size * count);
  return size * count;
}

bool hasHeader(const Request& request, const char* name) {
  for (const auto& header : request.Headers) {
    if (header.Name.size() != std::char_traits<char>::length(name)) continue;
    bool same = true;
    for (std::size_t i = 0; i < header.Name.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(header.Name[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return true;
  }
  return false;
}

long timeoutMillis(std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return 0;
  // Round up so that a limit below one millisecond still limits.
  return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
}

void applyTrustStore(CURL* easy) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(easy, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
  }
}

}  // namespace

common::Error ValidateURL(const std::string& url) {
  std::unique_ptr<CURLU, URLDeleter> parsed(curl_url());
  if (!parsed) return common::Errorf("parse %s: sem memória", common::Quote(url));
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return common::Errorf("parse %s: %s", common::Quote(url), curl_url_strerror(rc));
  return common::Error();
}

std::pair<Request, common::Error> NewRequest(std::string method, std::string url) {
  common::Error err = ValidateURL(url);
  if (err) return {Request{}, err};
  return {Request{std::move(method), std::move(url), {}, {}}, common::Error()};
}

Client::Client(ClientOptions options) : options_(std::move(options)) { initCurlOnce(); }

std::pair<Response, common::Error> Client::Get(const std::string& url) const {
  return Do(Request{"GET", url, {}, {}});
}

std::pair<Response, common::Error> Client::Do(const Request& request) const {
  if (common::Error err = ValidateURL(request.URL)) return {Response{}, err};

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  const std::string context = methodLabel(request.Method) + " " + common::Quote(request.URL);
  if (!easy) return {Response{}, common::Error(context + ": " + curl_easy_strerror(CURLE_FAILED_INIT))};

  Response response;
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.URL.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, options_.HTTPSRedirectsOnly ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.Body);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMillis(options_.Timeout));
  if (options_.FollowRedirects) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  if (!options_.ProxyFromEnvironment) curl_easy_setopt(h, CURLOPT_PROXY, "");
  applyTrustStore(h);

  if (request.Method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.Method == "POST") {
    // Like the usual clients: a 301, 302 or 303 turns the POST into a GET.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  } else if (request.Method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }

  curl_slist* headerList = nullptr;
  for (const auto& header : request.Headers) {
    headerList = curl_slist_append(headerList, (header.Name + ": " + header.Value).c_str());
  }
  // The whole body goes at once; waiting for "100 Continue" would only add a round trip.
  if (request.Method == "POST") headerList = curl_slist_append(headerList, "Expect:");
  if (!options_.KeepAlive) {
    headerList = curl_slist_append(headerList, "Connection: close");
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(headerList);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  // Like a browser-grade client: ask for gzip and hand back the decoded body, unless the
  // caller negotiates the encoding itself.
  if (!hasHeader(request, "Accept-Encoding")) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");

  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    const std::string reason = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
    return {Response{}, common::Wrap(common::Error(reason), context)};
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.StatusCode = static_cast<int>(status);
  return {std::move(response), common::Error()};
}

bool IsTimeout(const common::Error& err) {
  const common::Error* innermost = &err;
  while (innermost->Cause() != nullptr) innermost = innermost->Cause();
  const std::string& reason = innermost->Message();
  return reason.find("timed out") != std::string::npos || reason == curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
}

}  // namespace quorvane::platform::http
