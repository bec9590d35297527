// Failures whose library text misleads are told by their cause: a header line too long for the
// transport is no lack of memory, an answer cut by its time or size limit is no malformed JSON, and
// a refused https → http redirect is the client's own rule at work.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchanges/hostile_peers.hpp"
#include "selfupdater/updater.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_server.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::hostile {
namespace {

using namespace std::chrono_literals;

// The text with every occurrence of the peer's base URL written as %URL%.
std::string withURLMarked(std::string text, const std::string& baseURL) {
  for (std::size_t at = 0; (at = text.find(baseURL, at)) != std::string::npos;)
    text.replace(at, baseURL.size(), "%URL%");
  return text;
}

// The name must be one of the list's, since the search result is dereferenced without a look at
// the end. The reference points into the vector, which must outlive it.
const Peer& peerNamed(const std::vector<Peer>& peers, std::string_view name) {
  return *std::find_if(peers.begin(), peers.end(), [name](const Peer& p) { return p.Name == name; });
}

// The address answer's warning against the peer.
std::string addressWarning(const Peer& peer) {
  const testing::ScriptedServer server(peer.Script, peer.End);
  // The wanted texts have one slash between the base and the path, so the server's trailing slash
  // goes first. The same base is then what gets marked in the log.
  const std::string base = withoutSlash(server.URL());
  ::testing::internal::CaptureStderr();
  const report::NetworkMetadata metadata = velocimetro::detectAddress(base, {.AddressTimeout = 1s});
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The failure leaves the address empty, and its cause is told only in the captured log.
  EXPECT_EQ(metadata.DetectedIP, "");
  // What the log holds before the level is cut off, so that a wanted text can begin with "WARN".
  // Without a warning the whole log comes back, and the failed comparison shows it.
  const std::size_t warning = log.find("WARN");
  return warning == std::string::npos ? log : withURLMarked(log.substr(warning), base);
}

TEST(MisleadingMessages, EachFailureIsToldByItsCause) {
  // The cases keep a reference to this list and use it only when the loop calls them, so it has to
  // be declared outside them.
  const std::vector<Peer> peers = hostilePeers();
  struct Case {
    const char* Name;
    std::function<std::string()> Outcome;
    std::string Want;  // the outcome's start
  };
  // The wants are prefixes, which leaves the library's own ending free. The one for the answer
  // past its cap ends in a line break, so there the whole line is fixed, with nothing after the
  // 65536 bytes.
  const std::vector<Case> cases = {
      {"one header line of 10 MB",
       [] {
         // The single header value is 10 << 20 = 10485760 characters long, and a valid end of
         // headers follows it, so length is all that is wrong with the line.
         const testing::ScriptedServer server(
             {{0ms, "HTTP/1.1 200 OK\r\nX-Enorme: " + std::string(10 << 20, 'a') + "\r\n\r\n{}"}},
             testing::ScriptEnd::Close);
         const std::string base = withoutSlash(server.URL());
         const selfupdater::UpdateCheck check = selfupdater::checkForUpdate(base, "1.0.0", 2s);
         // The kind is asked of the cause, which the check's error wraps in a text of its own. The
         // null test comes first because an error without a cause would otherwise be dereferenced.
         EXPECT_TRUE(check.Err.Cause() != nullptr && check.Err.Cause()->Is(common::ErrorKind::TooLarge))
             << check.Err.Message();
         return withURLMarked(check.Err.Message(), base);
       },
       "não foi possível consultar a versão do servidor: Get \"%URL%/version\": cabeçalho da resposta grande demais"},
      {"address answer whose body stalls", [&peers] { return addressWarning(peerNamed(peers, "headers then stall")); },
       "WARN (velocimetro): Falha ao detectar IP (%URL%/api/v1/whatsmyip): tempo esgotado ao ler a resposta: "
       "Get \"%URL%/api/v1/whatsmyip\": "},
      {"address answer past its cap", [&peers] { return addressWarning(peerNamed(peers, "endless body")); },
       "WARN (velocimetro): Falha ao detectar IP (%URL%/api/v1/whatsmyip): resposta grande demais: "
       "Get \"%URL%/api/v1/whatsmyip\": corpo da resposta excede o limite de 65536 bytes\n"},
      {"address answer cut short by its server",
       [&peers] { return addressWarning(peerNamed(peers, "Content-Length longer than the body")); },
       "WARN (velocimetro): Falha ao detectar IP (%URL%/api/v1/whatsmyip): falha ao ler a resposta: "
       "Get \"%URL%/api/v1/whatsmyip\": "},
      {"update download sent from https to http",
       [] {
         // The answer is a complete redirect with an empty body, so only the change of scheme is
         // left to refuse. A client that followed it to the unused port would report another text
         // than the refusal.
         const testing::TLSAnsweringServer server(
             "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) +
             "/binario\r\nContent-Length: 0\r\n\r\n");
         const testing::TempDir dir;
         ::testing::internal::CaptureStderr();
         const common::Error err = selfupdater::applyUpdate(server.URL(), "cli", dir.Path() / "quorvane-cli",
                                                            {.Timeout = 2s, .ExecutableMaxBytes = 1 << 20});
         ::testing::internal::GetCapturedStderr();
         // Unlike the version check above, the kind is asked of the returned error itself, not of
         // its cause.
         EXPECT_TRUE(err.Is(common::ErrorKind::Policy)) << err.Message();
         return withURLMarked(err.Message(), server.URL());
       },
       "falha ao baixar a nova versão: Get \"%URL%/download/quorvane-cli-linux-amd64\": "
       "redirecionamento inseguro recusado (https → http)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string outcome = c.Outcome();
    // The check does not stop the loop, so one wrong text still lets the remaining cases run.
    EXPECT_TRUE(outcome.starts_with(c.Want)) << outcome;
  }
}

}  // namespace
}  // namespace quorvane::hostile
