// Every exchange with a server against peers that misbehave: each ends within its time limit with
// its own text, and nothing a peer sends makes the process grow.

#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "report/uploader.hpp"
#include "selfupdater/updater.hpp"
#include "statuspage/statuspage.hpp"
#include "support/scripted_server.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::ScriptEnd;
using testing::ScriptStep;

// A gzip body of 64 MiB of blanks, made a piece at a time so that making it costs no memory.
std::string gzipBomb() {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string blanks(1 << 20, ' ');
  std::string out;
  char buffer[1 << 16];
  for (int piece = 0; piece < 64; ++piece) {
    const int flush = piece == 63 ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(blanks.data());
    stream.avail_in = static_cast<uInt>(blanks.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

struct Peer {
  const char* Name;
  std::vector<ScriptStep> Script;
  ScriptEnd End;
};

// One answer that every caller below can take: each reads its own members.
constexpr const char* kGoodJSON =
    R"({"global_state":"operational","latest_client_version":"2.0.0","detected_ip":"10.0.0.9","success":true})";

std::vector<Peer> hostilePeers() {
  const std::string bomb = gzipBomb();
  return {
      {"status line then stall", {{0ms, "HTTP/1.1 200 OK\r\n"}}, ScriptEnd::Hold},
      {"headers then stall", {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n"}}, ScriptEnd::Hold},
      {"endless body",
       {{0ms, "HTTP/1.1 200 OK\r\n\r\n{\"a\":["}, {0ms, "\"xxxxxxxxxxxxxxxx\","}},
       ScriptEnd::RepeatLast},
      {"gzip bomb",
       {{0ms,
         fmt::format("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                     bomb.size())},
        {0ms, bomb}},
       ScriptEnd::Hold},
      {"valid JSON then endless data",
       {{0ms, std::string("HTTP/1.1 200 OK\r\n\r\n") + kGoodJSON}, {0ms, "more data "}},
       ScriptEnd::RepeatLast},
      {"slow body on a 503",
       {{0ms, "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\n"}, {1500ms, "busy"}},
       ScriptEnd::Hold},
      {"Content-Length longer than the body",
       {{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"global_state\":\"op"}},
       ScriptEnd::Close},
      {"accepts and never answers", {}, ScriptEnd::Hold},
  };
}

std::string withoutSlash(std::string url) {
  if (url.ends_with('/')) url.pop_back();
  return url;
}

// A caller of one exchange: what it reports against the peer at the URL.
struct CallSite {
  const char* Name;
  std::chrono::seconds Limit;  // the time limit given to the call
  std::function<std::string(const std::string& url)> Outcome;
  std::vector<std::string> Want;  // per peer, in order: the outcome's start
};

std::vector<CallSite> callSites() {
  return {
      {"status page",
       1s,
       [](const std::string& url) {
         const report::Snapshot snapshot = statuspage::NewCollector(url, 1s).Capture("start");
         return snapshot.Error.empty() ? "global_state=" + snapshot.GlobalState : snapshot.Error;
       },
       {"falha de conexão: ", "falha ao decodificar JSON: ", "falha ao decodificar JSON: ",
        "falha ao decodificar JSON: ", "global_state=operational", "status page retornou HTTP 503",
        "falha ao decodificar JSON: ", "falha de conexão: "}},
      {"version answer",
       1s,
       [](const std::string& url) {
         const selfupdater::UpdateCheck check = selfupdater::checkForUpdate(withoutSlash(url), "1.0.0", 1s);
         return check.Err ? check.Err.Message() : "latest=" + check.Latest;
       },
       {"não foi possível consultar a versão do servidor: ", "falha ao decodificar a resposta de versão: ",
        "falha ao decodificar a resposta de versão: ", "falha ao decodificar a resposta de versão: ", "latest=2.0.0",
        "servidor retornou status 503 ao checar a versão",
        "falha ao decodificar a resposta de versão: ", "não foi possível consultar a versão do servidor: "}},
      {"address answer",
       1s,
       [](const std::string& url) {
         ::testing::internal::CaptureStderr();
         const report::NetworkMetadata metadata =
             velocimetro::detectAddress(withoutSlash(url), nullptr, {.AddressTimeout = 1s});
         const std::string log = ::testing::internal::GetCapturedStderr();
         const std::size_t warning = log.find("WARN");
         return warning == std::string::npos ? "ip=" + metadata.DetectedIP : log.substr(warning);
       },
       {"WARN (velocimetro): Falha ao detectar IP", "WARN (velocimetro): Erro ao decodificar JSON",
        "WARN (velocimetro): Erro ao decodificar JSON", "WARN (velocimetro): Erro ao decodificar JSON", "ip=10.0.0.9",
        "WARN (velocimetro): Endpoint público", "WARN (velocimetro): Erro ao decodificar JSON",
        "WARN (velocimetro): Falha ao detectar IP"}},
      // The upload answer is read whole: a 503's slow body is waited for, as the status needs it.
      {"upload answer",
       3s,
       [](const std::string& url) {
         const report::UploadResult result =
             report::performSingleUpload(platform::http::Client({.Timeout = 3s}), url, "{}", "k", "1.0.0");
         return result.Err ? result.Err.Message() : fmt::format("success={}", result.Response.Success);
       },
       {"erro de conexão: ", "erro ao ler resposta: ", "erro ao ler resposta: ", "erro ao ler resposta: ",
        "erro ao ler resposta: ", "servidor ocupado ou instável (503): busy",
        "erro ao ler resposta: ", "erro de conexão: "}},
      // Only the time until the headers counts; the body is never read.
      {"latency probe",
       1s,
       [](const std::string& url) {
         const velocimetro::SpeedTestConfig config{.PingDuration = 600ms};
         const velocimetro::LatencyFigures figures =
             velocimetro::measureLatency(platform::http::Client({.Timeout = 1s}), url, config, 250ms);
         if (figures.PacketLossPercent > 0) return fmt::format("lost {:.0f} %", figures.PacketLossPercent);
         return std::string(figures.PingMs < 100 ? "answered at once" : "answered late");
       },
       {"lost 100 %", "answered at once", "answered at once", "answered at once", "answered at once",
        "answered at once", "answered at once", "lost 100 %"}},
  };
}

TEST(HostilePeers, EveryExchangeEndsInTimeWithItsOwnText) {
  const std::vector<Peer> peers = hostilePeers();
  for (const CallSite& site : callSites()) {
    ASSERT_EQ(site.Want.size(), peers.size()) << site.Name;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      SCOPED_TRACE(fmt::format("{} / {}", site.Name, peers[i].Name));
      const testing::ScriptedServer server(peers[i].Script, peers[i].End);
      const auto start = std::chrono::steady_clock::now();
      const std::string outcome = site.Outcome(server.URL());
      EXPECT_LT(std::chrono::steady_clock::now() - start, site.Limit + 2s);
      EXPECT_TRUE(outcome.starts_with(site.Want[i])) << outcome;
    }
  }
  // Endless bodies, bombs and trailing data were all cut short at their caps.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 64 << 10) << "peak resident size in KiB";
}

}  // namespace
}  // namespace quorvane
