#include "platform/http/http.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/errorf.hpp"
#include "common/format.hpp"
#include "common/text.hpp"
#include "platform/http/http_internal.hpp"
#include "platform/json/value_end.hpp"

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
  std::string label = common::ToLower(method);
  if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

// Watches the header blocks of one exchange for the end of the final one: informational (1xx)
// answers and redirects that curl goes on to follow come before it.
struct HeaderWatch {
  CURL* Easy;
  bool FollowRedirects;
  bool StopWhenDone;  // the caller reads headers only
  const std::function<bool(int)>* BodyWanted;
  std::chrono::steady_clock::time_point Start;
  bool InBlock = false;  // a status line came and its block has not ended
  bool BlockLocation = false;
  bool Done = false;
  // The final headers are in and the body is not wanted: it is taken, unread, only when it came
  // whole with them, so that the connection can serve again; otherwise the connection closes.
  bool BodyUnwanted = false;
  std::chrono::nanoseconds DoneAt{0};
  std::chrono::nanoseconds RequestSentAt{0};
};

// Where the body of one exchange goes.
struct BodyDelivery {
  const BodySink* Sink;  // null: collect into Target->Body
  Response* Target;
  std::size_t MaxCollected;
  json::FirstValueEnd* ValueEnd;  // set when only the first JSON value is collected
  const HeaderWatch* Headers;
  bool Stopped = false;     // the sink refused a piece: the caller ended the transfer
  bool Overflow = false;    // the collected body would have grown past MaxCollected
  bool ValueEnded = false;  // the first JSON value is complete: the rest stays unread
};

std::size_t deliverBody(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto* delivery = static_cast<BodyDelivery*>(userdata);
  const std::size_t length = size * count;
  if (delivery->Headers->BodyUnwanted) return length;  // dropped unseen
  // Bytes before the final header block ended (after a status line curl could not read) are no
  // answer's body: the exchange fails for want of its headers, and nothing of them is kept.
  if (!delivery->Headers->Done) return length;
  delivery->Target->BodyBytes += static_cast<std::int64_t>(length);
  if (delivery->Sink == nullptr) {
    // curl hands over the body after decompression, so a small compressed answer that inflates
    // without end is stopped here too.
    const std::size_t ended = delivery->ValueEnd != nullptr ? delivery->ValueEnd->Feed(std::string_view(data, length))
                                                            : std::string_view::npos;
    const std::size_t kept = std::min(ended, length);
    if (kept > delivery->MaxCollected - delivery->Target->Body.size()) {
      delivery->Overflow = true;
      return 0;
    }
    delivery->Target->Body.append(data, kept);
    if (ended == std::string_view::npos) return length;
    // Any count other than `length` makes curl end the transfer, closing the connection.
    delivery->ValueEnded = true;
    return 0;
  }
  // Any count other than `length` makes curl end the transfer with a write error.
  if ((*delivery->Sink)(std::string_view(data, length))) return length;
  delivery->Stopped = true;
  return 0;
}

std::size_t watchHeader(char* data, std::size_t size, std::size_t count, void* userdata) {
  auto* watch = static_cast<HeaderWatch*>(userdata);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (!watch->InBlock) {
    // Between blocks only a status line opens one, which curl knows by "HTTP/" in any letter
    // case; any other line is a trailer after the body.
    if (common::EqualFold(line.substr(0, 5), "HTTP/")) {
      watch->InBlock = true;
      watch->BlockLocation = false;
    }
    return length;
  }
  // curl ends a block at any line that begins with CR or LF, not only at an empty one.
  if (line.starts_with('\r') || line.starts_with('\n')) {
    watch->InBlock = false;
    // The status as curl read it from the block's status line: its reading decides what it does
    // next, and the answer's status is its own.
    long status = 0;
    curl_easy_getinfo(watch->Easy, CURLINFO_RESPONSE_CODE, &status);
    // curl follows any 3xx with a non-empty Location when told to follow.
    const bool followed = watch->FollowRedirects && status >= 300 && status <= 399 && watch->BlockLocation;
    if (status < 200 || followed || watch->Done) return length;
    watch->Done = true;
    watch->DoneAt = std::chrono::steady_clock::now() - watch->Start;
    watch->BodyUnwanted =
        watch->StopWhenDone || (*watch->BodyWanted && !(*watch->BodyWanted)(static_cast<int>(status)));
    return length;
  }
  if (common::EqualFold(line.substr(0, std::min<std::size_t>(line.size(), 9)), "location:") &&
      !common::TrimSpace(line.substr(9)).empty()) {
    watch->BlockLocation = true;
  }
  return length;
}

// What is told right before each request leaves (a followed redirect sends another).
struct RequestWatch {
  HeaderWatch* Headers;
  const TransportWatch* Transport;
};

int noteRequestSent(void* userdata, char*, char*, int, int) {
  const auto* watch = static_cast<RequestWatch*>(userdata);
  watch->Headers->RequestSentAt = std::chrono::steady_clock::now() - watch->Headers->Start;
  if (*watch->Transport) {
    if (auto counter = countTransport(watch->Headers->Easy)) (*watch->Transport)(std::move(counter));
  }
  return CURL_PREREQFUNC_OK;
}

// Every connection keeps little unsent data in its socket: bytes queued there count as handed to
// the transport long before they leave, and on a slow link a streamed body's would still be
// waiting when the body ends. The kernel still keeps as much in flight as the path carries.
constexpr int kUnsentLowWatermark = 256 << 10;

int limitUnsentBytes(void*, curl_socket_t socket, curlsocktype) {
  // A kernel without the option keeps its own limit.
  setsockopt(socket, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &kUnsentLowWatermark, sizeof kUnsentLowWatermark);
  return CURL_SOCKOPT_OK;
}

// An unwanted body that is short and follows its headers at once (a server often writes the two
// apart) is taken unread so that the connection can serve again; any other is not waited for.
constexpr std::chrono::milliseconds kUnwantedBodyGrace{5};
constexpr curl_off_t kUnwantedBodyMaxBytes = 64 << 10;

// Called as the transfer goes, first right after the data that completed the final headers.
int closeUnwantedBody(void* userdata, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* watch = static_cast<HeaderWatch*>(userdata);
  if (!watch->BodyUnwanted) return 0;
  curl_off_t length = -1;
  curl_easy_getinfo(watch->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length >= 0 && received >= length) return 0;
  const auto since = std::chrono::steady_clock::now() - watch->Start - watch->DoneAt;
  if (length >= 0 && length <= kUnwantedBodyMaxBytes && since < kUnwantedBodyGrace) return 0;
  // A non-zero answer makes curl end the transfer, closing the connection.
  return 1;
}

std::size_t readBodyStream(char* buffer, std::size_t size, std::size_t count, void* userdata) {
  const std::ptrdiff_t written = (*static_cast<const BodySource*>(userdata))(buffer, size * count);
  return written < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(written);
}

std::chrono::nanoseconds timerInfo(CURL* easy, CURLINFO info) {
  curl_off_t micros = 0;
  curl_easy_getinfo(easy, info, &micros);
  return std::chrono::microseconds(micros);
}

std::string textInfo(CURL* easy, CURLINFO info) {
  const char* text = nullptr;
  curl_easy_getinfo(easy, info, &text);
  return text != nullptr ? text : "";
}

Timings readTimings(CURL* easy) {
  return Timings{timerInfo(easy, CURLINFO_NAMELOOKUP_TIME_T), timerInfo(easy, CURLINFO_CONNECT_TIME_T),
                 timerInfo(easy, CURLINFO_APPCONNECT_TIME_T), timerInfo(easy, CURLINFO_STARTTRANSFER_TIME_T),
                 timerInfo(easy, CURLINFO_TOTAL_TIME_T)};
}

bool hasHeader(const Request& request, const char* name) {
  return std::any_of(request.Headers.begin(), request.Headers.end(),
                     [name](const Header& header) { return common::EqualFold(header.Name, name); });
}

long timeoutMillis(std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds::zero()) return 0;
  // Round up so that a limit below one millisecond still limits.
  return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
}

// The exchange's limit: the client's own, shortened to the request's deadline. Zero: none.
// A deadline already past leaves one millisecond, so that the exchange fails as a time-out.
long exchangeLimitMillis(std::chrono::nanoseconds clientTimeout,
                         const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  const long clientLimit = timeoutMillis(clientTimeout);
  if (!deadline) return clientLimit;
  const long untilDeadline = std::max(1L, timeoutMillis(*deadline - std::chrono::steady_clock::now()));
  return clientLimit == 0 ? untilDeadline : std::min(clientLimit, untilDeadline);
}

// A failed transfer: why, and what that means to the caller.
struct TransferFailure {
  std::string Reason;
  common::ErrorKind Kind;
};

// The scheme of the address curl was at when it stopped: a refused redirect's target.
std::string schemeReached(CURL* easy) {
  char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) return "";
  return SplitURL(url).Value.Scheme;
}

// Decided by curl's code, which, unlike its messages, is stable. The reason is curl's own text,
// except where the code names the cause better than the text does. keptOnHTTPS: the exchange began
// on https and may only be redirected to https.
TransferFailure describeFailure(CURL* easy, CURLcode rc, const char* errorText, const HeaderWatch& headers,
                                bool sinkStopped, bool keptOnHTTPS) {
  const std::string curlText = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
  if (sinkStopped) return {curlText, common::ErrorKind::Cancelled};
  long redirects = 0;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
  // A redirect to a scheme the client's rules refuse (plain http when only https may follow).
  if (rc == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
    if (keptOnHTTPS && schemeReached(easy) == "http") {
      return {"redirecionamento inseguro recusado (https → http)", common::ErrorKind::Policy};
    }
    return {curlText, common::ErrorKind::Policy};
  }
  // curl refuses a header line longer than it keeps (100 KiB) as if memory had run out.
  if (rc == CURLE_OUT_OF_MEMORY && headers.RequestSentAt > std::chrono::nanoseconds::zero() && !headers.Done) {
    return {"cabeçalho da resposta grande demais", common::ErrorKind::TooLarge};
  }
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return {curlText, common::ErrorKind::Timeout};
    case CURLE_ABORTED_BY_CALLBACK:  // the body source gave up
      return {curlText, common::ErrorKind::Cancelled};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_FAILED_INIT:
      return {curlText, common::ErrorKind::Technical};
    default:
      return {curlText, common::ErrorKind::Failure};
  }
}

// Sets an exchange's options and keeps the first refusal: an exchange never runs with a
// setting missing, least of all the redirect protocols that keep an https update on https.
class EasyOptions {
 public:
  explicit EasyOptions(CURL* easy) : easy_(easy) {}

  template <typename Value>
  void Set(CURLoption option, Value value) {
    if (refused_ == CURLE_OK) refused_ = curl_easy_setopt(easy_, option, value);
  }
  // Adds a header line to the list, which stays owned whatever happens.
  void AddHeader(const std::string& line) {
    if (refused_ != CURLE_OK) return;
    curl_slist* longer = curl_slist_append(headers_.get(), line.c_str());
    if (longer == nullptr) {
      refused_ = CURLE_OUT_OF_MEMORY;
    } else if (!headers_) {
      headers_.reset(longer);  // a longer list keeps its head
    }
  }
  curl_slist* Headers() const { return headers_.get(); }
  CURLcode Refused() const { return refused_; }

 private:
  CURL* easy_;
  std::unique_ptr<curl_slist, SlistDeleter> headers_;
  CURLcode refused_ = CURLE_OK;
};

void applyTrustStore(EasyOptions& options) {
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    options.Set(CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    options.Set(CURLOPT_CAPATH, dir);
  }
}

}  // namespace

// Idle connections shared by a client's exchanges. curl calls the lock functions from every
// thread that uses the share, one mutex per kind of shared data.
class ConnectionCache {
 public:
  ConnectionCache() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~ConnectionCache() {
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  CURLSH* Share() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionCache*>(self)->mutexes_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionCache*>(self)->mutexes_[data].unlock();
  }

  CURLSH* share_;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST];
};

common::Result<URLParts> SplitURL(const std::string& url) {
  std::unique_ptr<CURLU, URLDeleter> parsed(curl_url());
  if (!parsed) return {{}, common::Errorf(common::ErrorKind::Technical, "parse %s: sem memória", common::Quote(url))};
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK)
    return {{},
            common::Errorf(common::ErrorKind::Technical, "parse %s: %s", common::Quote(url), curl_url_strerror(rc))};
  const auto part = [&parsed](CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(parsed.get(), which, &raw, 0) != CURLUE_OK) return std::string();
    const std::unique_ptr<char, decltype(&curl_free)> owned(raw, curl_free);
    return std::string(owned.get());
  };
  URLParts parts{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PORT)};
  parts.Scheme = common::ToLower(parts.Scheme);
  return {std::move(parts), common::Error()};
}

common::Error ValidateURL(const std::string& url) {
  std::unique_ptr<CURLU, URLDeleter> parsed(curl_url());
  if (!parsed) return common::Errorf(common::ErrorKind::Technical, "parse %s: sem memória", common::Quote(url));
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK)
    return common::Errorf(common::ErrorKind::Technical, "parse %s: %s", common::Quote(url), curl_url_strerror(rc));
  return common::Error();
}

common::Result<Request> NewRequest(std::string method, std::string url) {
  common::Error err = ValidateURL(url);
  if (err) return {Request{}, err};
  return {Request{std::move(method), std::move(url), {}, {}}, common::Error()};
}

Client::Client(ClientOptions options) : options_(std::move(options)) {
  initCurlOnce();
  if (options_.KeepAlive) connections_ = std::make_shared<ConnectionCache>();
}

common::Result<Response> Client::Get(const std::string& url, std::size_t maxBodyBytes) const {
  return Do(Request{.Method = "GET", .URL = url, .MaxBodyBytes = maxBodyBytes});
}

common::Result<Response> Client::Do(const Request& request) const { return perform(request, nullptr); }

common::Result<Response> Client::Do(const Request& request, const BodySink& sink) const {
  return perform(request, &sink);
}

common::Result<Response> Client::perform(const Request& request, const BodySink* sink) const {
  if (common::Error err = ValidateURL(request.URL)) return {Response{}, err};

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  const std::string context = methodLabel(request.Method) + " " + common::Quote(request.URL);
  if (!easy)
    return {Response{},
            common::Error(context + ": " + curl_easy_strerror(CURLE_FAILED_INIT), common::ErrorKind::Technical)};

  Response response;
  CURL* h = easy.get();
  HeaderWatch headers{
      h, options_.FollowRedirects, request.ReadBody == BodyReading::HeadersOnly, &request.BodyWanted, {}};
  json::FirstValueEnd valueEnd;
  BodyDelivery delivery{sink, &response, request.MaxBodyBytes,
                        request.ReadBody == BodyReading::FirstJSONValue ? &valueEnd : nullptr, &headers};
  const RequestWatch requestWatch{&headers, &request.WatchTransport};
  char errorText[CURL_ERROR_SIZE] = {};
  EasyOptions set(h);
  set.Set(CURLOPT_URL, request.URL.c_str());
  set.Set(CURLOPT_ERRORBUFFER, errorText);
  set.Set(CURLOPT_NOSIGNAL, 1L);
  set.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  set.Set(CURLOPT_REDIR_PROTOCOLS_STR, options_.HTTPSRedirectsOnly ? "https" : "http,https");
  set.Set(CURLOPT_WRITEFUNCTION, deliverBody);
  set.Set(CURLOPT_WRITEDATA, &delivery);
  set.Set(CURLOPT_HEADERFUNCTION, watchHeader);
  set.Set(CURLOPT_HEADERDATA, &headers);
  set.Set(CURLOPT_PREREQFUNCTION, noteRequestSent);
  set.Set(CURLOPT_PREREQDATA, &requestWatch);
  set.Set(CURLOPT_SOCKOPTFUNCTION, limitUnsentBytes);
  set.Set(CURLOPT_NOPROGRESS, 0L);
  set.Set(CURLOPT_XFERINFOFUNCTION, closeUnwantedBody);
  set.Set(CURLOPT_XFERINFODATA, &headers);
  // A proxy's answer to CONNECT is not the server's answer.
  set.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set.Set(CURLOPT_TIMEOUT_MS, exchangeLimitMillis(options_.Timeout, request.Deadline));
  if (connections_ && connections_->Share() != nullptr) set.Set(CURLOPT_SHARE, connections_->Share());
  if (options_.FollowRedirects) {
    set.Set(CURLOPT_FOLLOWLOCATION, 1L);
    set.Set(CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  if (!options_.Proxy.empty()) {
    set.Set(CURLOPT_PROXY, options_.Proxy.c_str());
    set.Set(CURLOPT_NOPROXY, "");
  } else if (!options_.ProxyFromEnvironment) {
    set.Set(CURLOPT_PROXY, "");
  }
  applyTrustStore(set);

  if (request.Method == "HEAD") {
    set.Set(CURLOPT_NOBODY, 1L);
  } else if (request.Method == "POST" && request.BodyStream) {
    // No length given: curl sends the body in chunks as the source yields it.
    set.Set(CURLOPT_POST, 1L);
    set.Set(CURLOPT_READFUNCTION, readBodyStream);
    set.Set(CURLOPT_READDATA, &request.BodyStream);
  } else if (request.Method == "POST") {
    // Like the usual clients: a 301, 302 or 303 turns the POST into a GET.
    set.Set(CURLOPT_POSTFIELDS, request.Body.data());
    set.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  } else if (request.Method != "GET") {
    set.Set(CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }

  for (const auto& header : request.Headers) set.AddHeader(header.Name + ": " + header.Value);
  // The whole body goes at once; waiting for "100 Continue" would only add a round trip.
  if (request.Method == "POST") set.AddHeader("Expect:");
  if (!options_.KeepAlive) {
    set.AddHeader("Connection: close");
    set.Set(CURLOPT_FORBID_REUSE, 1L);
  }
  set.Set(CURLOPT_HTTPHEADER, set.Headers());
  // Like a browser-grade client: ask for gzip and hand back the decoded body, unless the
  // caller negotiates the encoding itself.
  if (!hasHeader(request, "Accept-Encoding")) set.Set(CURLOPT_ACCEPT_ENCODING, "gzip");

  if (set.Refused() != CURLE_OK) {
    return {Response{},
            common::Error(context + ": " + curl_easy_strerror(set.Refused()), common::ErrorKind::Technical)};
  }

  headers.Start = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  // Past the final headers, an unwanted body's fate does not matter: the answer is whole.
  if (headers.BodyUnwanted || (delivery.ValueEnded && rc == CURLE_WRITE_ERROR)) rc = CURLE_OK;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A status line whose header block never ended is no answer.
  response.StatusCode = headers.Done ? static_cast<int>(status) : 0;
  response.HeadersDone = headers.Done;
  response.Phases = readTimings(h);
  // Our clock starts a little before curl's: keep the phases in order.
  response.Phases.HeadersDone = headers.Done ? std::min(headers.DoneAt, response.Phases.Finished) : headers.DoneAt;
  response.Phases.RequestSent = std::min(headers.RequestSentAt, response.Phases.HeadersDone);
  response.RedirectURL = textInfo(h, CURLINFO_REDIRECT_URL);
  response.RemoteAddress = textInfo(h, CURLINFO_PRIMARY_IP);
  curl_off_t uploaded = 0;
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  response.UploadedBytes = static_cast<std::int64_t>(uploaded);
  long osErrno = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
  // An answer that ended inside its header block is a failure that curl does not see.
  response.Failure = rc == CURLE_OK && !headers.Done ? FailureCause::Other : classifyFailure(rc, osErrno);
  if (delivery.Overflow) {
    return {std::move(response),
            common::Wrap(common::Errorf(common::ErrorKind::TooLarge, "corpo da resposta excede o limite de %d bytes",
                                        request.MaxBodyBytes),
                         context)};
  }
  // curl takes a connection closed inside an HTTP/1.0 header block for the end of the answer.
  if (rc == CURLE_OK && !headers.Done) {
    return {std::move(response), common::Wrap(common::Error("conexão encerrada antes do fim dos cabeçalhos"), context)};
  }
  if (rc != CURLE_OK) {
    const bool keptOnHTTPS = options_.HTTPSRedirectsOnly && SplitURL(request.URL).Value.Scheme == "https";
    auto [reason, kind] = describeFailure(h, rc, errorText, headers, delivery.Stopped, keptOnHTTPS);
    return {std::move(response), common::Wrap(common::Error(std::move(reason), kind), context)};
  }
  return {std::move(response), common::Error()};
}

}  // namespace quorvane::platform::http
