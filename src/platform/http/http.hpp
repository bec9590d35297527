#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace quorvane::platform::http {

struct Header {
  std::string Name;
  std::string Value;
};

// Supplies a request body of unknown length, piece by piece: writes at most `room` bytes into
// `buffer` and returns how many it wrote (it may block until it has some); 0 ends the body and a
// negative count fails the exchange.
using BodySource = std::function<std::ptrdiff_t(char* buffer, std::size_t room)>;

// Receives the answer body piece by piece as it arrives; returning false stops the transfer and
// fails the exchange.
using BodySink = std::function<bool(std::string_view piece)>;

// The kernel's counts of a connection's losses and round trips.
struct TransportHealth {
  std::int64_t BytesSent = 0;           // data bytes sent, retransmissions included
  std::int64_t BytesRetransmitted = 0;  // data bytes sent again
  std::int64_t DataSegmentsIn = 0;      // data segments received, those that came out of order included
  std::int64_t OutOfOrderIn = 0;        // data segments received while an earlier one was missing
  std::chrono::nanoseconds SmoothedRTT{0};
  std::chrono::nanoseconds MinRTT{0};  // since the connection opened
};

// Adds one connection's counts to those of others (none yet: it becomes them): counts add up, the
// lower minimum and the higher smoothed round trip stand.
void AddTo(std::optional<TransportHealth>& total, const TransportHealth& part);

// What the kernel counts of a TCP connection at one moment.
struct TransportSample {
  std::chrono::steady_clock::time_point At;
  std::int64_t BytesAcked = 0;            // bytes sent on the connection that the peer acknowledged
  std::optional<TransportHealth> Health;  // none when the kernel is older than Linux 5.4
};

// One exchange's TCP connection, read from the kernel. It keeps a descriptor of its own, so it may
// be read from any thread, during the exchange and after it; while it is kept, a connection the
// client closed stays open, so keep it no longer than needed.
class TransportCounter {
 public:
  explicit TransportCounter(int ownedSocket) : socket_(ownedSocket) {}
  ~TransportCounter();
  TransportCounter(const TransportCounter&) = delete;
  TransportCounter& operator=(const TransportCounter&) = delete;

  // None when the kernel does not count acknowledged bytes.
  std::optional<TransportSample> Sample() const;

 private:
  int socket_;
};

// What the kernel counted of an exchange's connection from the moment its request left until
// Finish. Give Seen each connection the request goes on (from its WatchTransport, or through
// Attach): after a retry or a redirect the last one counts.
class HealthWatch {
 public:
  void Seen(std::shared_ptr<const TransportCounter> connection);
  // None when no connection was seen or the kernel keeps no such counts.
  std::optional<TransportHealth> Finish();

 private:
  std::shared_ptr<const TransportCounter> connection_;
  std::optional<TransportSample> atStart_;
};

// What a transfer saw of the link while it kept it busy.
struct TransferLoad {
  std::vector<std::chrono::nanoseconds> RoundTrips;  // latency probes answered during the transfer
  // What the kernel counted of the transfer's connections while it ran (their round trips as at
  // the end); none when it counted nothing.
  std::optional<TransportHealth> Transfer;
};

// Told, on the exchange's own thread, right before the request leaves (again for a followed
// redirect's), of the connection it goes on: the connection's counts hold nothing of it yet.
using TransportWatch = std::function<void(std::shared_ptr<const TransportCounter>)>;

// The most a collected body may hold unless the request says otherwise: plenty for any document
// the client reads, and a bound on what a hostile or broken server can make it keep.
inline constexpr std::size_t kDefaultMaxBodyBytes = 4 << 20;

// How much of the answer an exchange reads.
enum class BodyReading {
  Whole,  // the body to its end
  // The final header block; the body is dropped unread. A body that came whole with the headers
  // keeps the connection open for the next exchange; any other is not waited for and the
  // connection closes.
  HeadersOnly,
  // A collected body up to the end of its first JSON value; the connection then closes with the
  // rest unread, as a stream decoder leaves it.
  FirstJSONValue,
};

struct Request {
  std::string Method = "GET";
  std::string URL;
  std::vector<Header> Headers{};
  std::string Body{};  // sent as is with POST (may be empty); other methods send none
  // With POST: when set, the body comes from here (sent in chunks) instead of Body.
  BodySource BodyStream{};
  // When set, the exchange, body included, fails with a time-out once this instant passes
  // (on top of the client's own limit).
  std::optional<std::chrono::steady_clock::time_point> Deadline{};
  // A collected body (no sink) that grows past this, counted after decompression, fails the
  // exchange with ErrorKind::TooLarge.
  std::size_t MaxBodyBytes = kDefaultMaxBodyBytes;
  // HeadersOnly: the exchange succeeds once the final header block is complete.
  BodyReading ReadBody = BodyReading::Whole;
  // When set, asked for the final status once the header block is complete: false ends the
  // exchange there, a success with the body unread, as HeadersOnly does.
  std::function<bool(int status)> BodyWanted{};
  // When set, told of the connection the request goes on.
  TransportWatch WatchTransport{};
};

// When each phase of an exchange ended, counted from its start (libcurl's timers); zero for a
// phase that did not happen, such as the TLS handshake of plain http.
struct Timings {
  std::chrono::nanoseconds NameResolved{0};
  std::chrono::nanoseconds Connected{0};
  std::chrono::nanoseconds TLSDone{0};
  std::chrono::nanoseconds FirstByte{0};  // curl's: taken at the status line
  std::chrono::nanoseconds Finished{0};
  // The end of the final header block (after informational answers and followed redirects).
  std::chrono::nanoseconds HeadersDone{0};
  // When the final request was about to leave, its connection set up or taken from the idle ones;
  // taken by the same clock as HeadersDone, so that the two give the request's round trip.
  std::chrono::nanoseconds RequestSent{0};
};

// Why an exchange failed, from curl's result code and, for a connection, the system's error.
enum class FailureCause {
  None,         // the exchange did not fail
  Timeout,      // a time limit ran out
  Refused,      // the connection was refused (a reset answered its SYN)
  Reset,        // the peer reset the connection once it was established
  Certificate,  // the peer's certificate was not trusted or did not match its name
  TLS,          // any other TLS failure
  Name,         // the server's or the proxy's name did not resolve
  Other,
};

struct Response {
  // Zero when no answer arrived: a failed exchange whose final header block was not complete.
  int StatusCode = 0;
  bool HeadersDone = false;        // the final header block arrived whole
  std::string Body;                // the whole body, read before the exchange ends (empty when a sink took it)
  std::int64_t BodyBytes = 0;      // body bytes received, whoever took them
  std::int64_t UploadedBytes = 0;  // request body bytes handed to the transport
  Timings Phases;
  // Where a redirect answer that was not followed points, as an absolute URL; empty otherwise.
  std::string RedirectURL;
  // The address of the exchange's connection, empty until its TCP connection is established.
  std::string RemoteAddress;
  // Why a failed exchange failed, None when it did not (and when its request could not be built).
  FailureCause Failure = FailureCause::None;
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
  // When set, every exchange goes through this proxy ("scheme://[user:password@]host[:port]"),
  // whatever the environment says, no_proxy included.
  std::string Proxy{};
};

// What an absolute URL names, as curl reads it.
struct URLParts {
  std::string Scheme;  // lower-case
  std::string Host;    // an IPv6 address keeps its brackets
  std::string Port;    // empty when the URL gives none
};

// Splits a URL of any scheme into its parts; the error reads `parse "<url>": <reason>`.
common::Result<URLParts> SplitURL(const std::string& url);

// Checks that a URL can be sent; the error reads `parse "<url>": <reason>`.
common::Error ValidateURL(const std::string& url);

// A request for the URL, or the ValidateURL error when it cannot be built.
common::Result<Request> NewRequest(std::string method, std::string url);

class ConnectionCache;

// An HTTP(S) client with fixed options. Safe to use from several threads at once: each
// exchange has its own transfer; with keep-alive on, the client's exchanges (and its copies')
// reuse each other's idle connections. Certificates are always verified; SSL_CERT_FILE and
// SSL_CERT_DIR, when set, name the trusted certificates.
class Client {
 public:
  explicit Client(ClientOptions options = {});

  const ClientOptions& Options() const { return options_; }

  // Sends the request and collects the answer. Any HTTP status is a response, not an error;
  // a failed exchange gives `Get "<url>": <reason>` (the method with only its first letter
  // in capitals). A partial answer travels with the error (status, bytes and phases so far).
  common::Result<Response> Do(const Request& request) const;
  // The same, handing the body to the sink as it arrives instead of collecting it.
  common::Result<Response> Do(const Request& request, const BodySink& sink) const;
  common::Result<Response> Get(const std::string& url, std::size_t maxBodyBytes = kDefaultMaxBodyBytes) const;

 private:
  common::Result<Response> perform(const Request& request, const BodySink* sink) const;

  ClientOptions options_;
  std::shared_ptr<ConnectionCache> connections_;
};

// Adds the headers by which the company's servers know a run ("X-Test-Session-ID") and a
// client (a bearer token in "Authorization"); an empty value leaves its header out.
void AddSessionHeaders(Request& request, const std::string& sessionID, const std::string& apiKey);

}  // namespace quorvane::platform::http
