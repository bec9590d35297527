// A server's whole answer, status line and headers included, read by the HTTP client: the first
// byte of the input picks the client's options and the request's reading, the rest is the
// answer. The client's own reading of the header blocks agrees with curl's: the status it asks
// about once the final block is in is the status the answer ends with; a successful exchange has
// its final block; and no body is kept beyond its bound or when it was not wanted.

#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "loopback_server.hpp"
#include "platform/http/http.hpp"

namespace fz = quorvane::fuzz;
namespace http = quorvane::platform::http;

namespace {

constexpr std::size_t kMaxBodyBytes = 4 << 10;

enum OptionBit : std::uint8_t {
  kFollowRedirects = 1 << 2,
  kHTTPSRedirectsOnly = 1 << 3,
  kKeepAlive = 1 << 4,
  kAsksForTheBody = 1 << 5,
  kHead = 1 << 6,
};

// One client per combination of options, kept across inputs as a run keeps its clients.
const http::Client& clientFor(std::uint8_t options) {
  static std::array<std::unique_ptr<http::Client>, 8> clients;
  const std::size_t index = (options >> 2) & 7;
  if (!clients[index]) {
    clients[index] = std::make_unique<http::Client>(http::ClientOptions{
        .Timeout = std::chrono::seconds(2),
        .FollowRedirects = (options & kFollowRedirects) != 0,
        .HTTPSRedirectsOnly = (options & kHTTPSRedirectsOnly) != 0,
        .KeepAlive = (options & kKeepAlive) != 0,
    });
  }
  return *clients[index];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  fz::LoopbackServer& server = fz::LoopbackServer::Get();
  server.Serve([answer = std::string(fz::AsText(data + 1, size - 1))](std::string_view) { return answer; });

  constexpr std::array<http::BodyReading, 4> kReadings = {http::BodyReading::Whole, http::BodyReading::HeadersOnly,
                                                          http::BodyReading::FirstJSONValue, http::BodyReading::Whole};
  http::Request request{.Method = (options & kHead) != 0 ? "HEAD" : "GET",
                        .URL = server.URL() + "/",
                        .MaxBodyBytes = kMaxBodyBytes,
                        .ReadBody = kReadings[options & 3]};
  int asked = 0;
  int askedStatus = 0;
  if ((options & kAsksForTheBody) != 0) {
    request.BodyWanted = [&asked, &askedStatus](int status) {
      ++asked;
      askedStatus = status;
      return status == 200;
    };
  }
  const auto [response, err] = clientFor(options).Do(request);

  fz::Require(asked <= 1, "the final header block was seen twice");
  fz::Require(
      asked == 0 || (response.HeadersDone && askedStatus == response.StatusCode),
      "asked about status " + std::to_string(askedStatus) + ", the answer's is " + std::to_string(response.StatusCode));
  fz::Require(err || response.HeadersDone, "an exchange succeeded without its final header block");
  fz::Require(!response.HeadersDone || response.StatusCode >= 200,
              "an informational status ended the answer: " + std::to_string(response.StatusCode));
  fz::Require(response.Body.size() <= kMaxBodyBytes, "a body kept beyond its bound");
  const bool unwanted = request.ReadBody == http::BodyReading::HeadersOnly || request.Method == "HEAD" ||
                        (asked == 1 && askedStatus != 200);
  fz::Require(!unwanted || response.Body.empty(), "a body kept that was not wanted");
  return 0;
}
