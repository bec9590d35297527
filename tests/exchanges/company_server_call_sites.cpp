// The exchanges with the company's servers: status page, update check, speed test and report upload.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "diagnostics/speedtest_driver.hpp"
#include "exchanges/hostile_peers.hpp"
#include "platform/http/http.hpp"
#include "report/uploader.hpp"
#include "selfupdater/updater.hpp"
#include "statuspage/statuspage.hpp"
#include "velocimetro/phases.hpp"

namespace quorvane::hostile {

using namespace std::chrono_literals;

namespace {

// How many issues a capture kept, at every level.
std::size_t issuesKept(const std::vector<report::Issue>& issues) {
  // The tree is walked with a list of pending levels instead of recursion, so a deeply nested
  // capture takes heap and not call stack. Levels come off the back in no meaningful order, which
  // is harmless because only the sum is returned.
  std::size_t count = 0;
  std::vector<const std::vector<report::Issue>*> pending = {&issues};
  while (!pending.empty()) {
    // The pointer is copied out before the pop, and the pop comes before the children are pushed,
    // or it would remove one of them instead. Growing the list moves only pointers, never the
    // issues they point to.
    const std::vector<report::Issue>* level = pending.back();
    pending.pop_back();
    // A chain of 17 issues, one inside another, adds 1 on each of 17 rounds; the last issue's
    // empty Children adds 0 and ends the walk.
    count += level->size();
    for (const report::Issue& issue : *level) pending.push_back(&issue.Children);
  }
  return count;
}

}  // namespace

// Each entry pairs a call, reduced to one line of text, with twelve expected texts in the order of
// hostilePeers(). The sixth text, for example, belongs to the slow 503. A peer added, removed or
// moved there needs the same change in every list here. Texts ending in a colon and a space hold
// just the start of the message.
std::vector<CallSite> companyServerCallSites() {
  return {
      {"status page",
       1s,
       [](const std::string& url) {
         const report::Snapshot snapshot = statuspage::NewCollector(url, 1s).Capture("start");
         // An error replaces the figures, so the state and the count are reported only for a
         // capture that succeeded.
         if (!snapshot.Error.empty()) return snapshot.Error;
         return fmt::format("global_state={}, {} issues kept", snapshot.GlobalState, issuesKept(snapshot.Issues));
       },
       {"falha de conexão: ", "falha ao decodificar JSON: ", "falha ao decodificar JSON: ",
        "falha ao decodificar JSON: ", "global_state=operational, 0 issues kept", "status page retornou HTTP 503",
        "falha ao decodificar JSON: ", "falha de conexão: ",
        // Sixteen levels and the count of the rest.
        "global_state=operational, 17 issues kept", "falha ao decodificar JSON: json: more than 100000 values",
        // Kept as the page wrote it: the report carries it, the printed report replaces the commands.
        "global_state=\x1b[2Joperational\r, 1 issues kept", "status page retornou HTTP 503"}},
      {"version answer",
       1s,
       [](const std::string& url) {
         const selfupdater::UpdateCheck check = selfupdater::checkForUpdate(withoutSlash(url), "1.0.0", 1s);
         // A version holding an escape byte ends up in Err, and the message spells that byte as
         // the visible characters \x1b, unlike the status page text, which keeps it raw.
         return check.Err ? check.Err.Message() : "latest=" + check.Latest;
       },
       {"não foi possível consultar a versão do servidor: ", "falha ao decodificar a resposta de versão: ",
        "falha ao decodificar a resposta de versão: ", "falha ao decodificar a resposta de versão: ", "latest=2.0.0",
        "servidor retornou status 503 ao checar a versão",
        "falha ao decodificar a resposta de versão: ", "não foi possível consultar a versão do servidor: ",
        "falha ao decodificar a resposta de versão: ", "falha ao decodificar a resposta de versão: ",
        "falha ao analisar a versão do servidor: versão inválida: \"2.0.0\\x1b[31m\"",
        "servidor retornou status 503 ao checar a versão"}},
      {"address answer",
       1s,
       [](const std::string& url) {
         ::testing::internal::CaptureStderr();
         // The result carries no error that this call looks at: a failure shows in the log alone,
         // so stderr must be captured before the call and released right after it.
         const report::NetworkMetadata metadata = velocimetro::detectAddress(withoutSlash(url), {.AddressTimeout = 1s});
         const std::string log = ::testing::internal::GetCapturedStderr();
         const std::size_t warning = log.find("WARN");
         // Whatever the log holds before the first WARN is cut off, leaving a text with a fixed
         // start. Without a warning the address itself is the outcome.
         return warning == std::string::npos ? "ip=" + metadata.DetectedIP : log.substr(warning);
       },
       {"WARN (velocimetro): Falha ao detectar IP", "WARN (velocimetro): Falha ao detectar IP",
        "WARN (velocimetro): Falha ao detectar IP", "WARN (velocimetro): Falha ao detectar IP", "ip=10.0.0.9",
        "WARN (velocimetro): Endpoint público", "WARN (velocimetro): Falha ao detectar IP",
        "WARN (velocimetro): Falha ao detectar IP", "WARN (velocimetro): Falha ao detectar IP",
        "WARN (velocimetro): Falha ao detectar IP", "ip=10.0.0.9\x07", "WARN (velocimetro): Endpoint público"}},
      // The upload answer is read whole: a 503's slow body is waited for, as the status needs it.
      {"upload answer",
       3s,
       [](const std::string& url) {
         // The slow 503 sends its body after 1500 ms, so a timeout of 1s as in the other entries
         // would end before "busy" arrived.
         const common::Result<report::APIResponse> result =
             report::performSingleUpload(platform::http::Client({.Timeout = 3s}), url, "{}", "k", "1.0.0");
         return result.Err ? result.Err.Message() : fmt::format("success={}", result.Value.Success);
       },
       {"erro de conexão: ", "erro ao ler resposta: ", "erro ao ler resposta: ", "erro ao ler resposta: ",
        "erro ao ler resposta: ", "servidor ocupado ou instável (503): busy",
        "erro ao ler resposta: ", "erro de conexão: ", "success=true", "success=true", "success=true",
        "servidor ocupado ou instável (503): \x1b[2J\x07"
        "busy\r"}},
      // Only the time until the headers counts; the body is never read.
      {"latency probe",
       1s,
       [](const std::string& url) {
         const velocimetro::SpeedTestConfig config{.PingDuration = 600ms};
         const velocimetro::LatencyFigures figures =
             velocimetro::measureLatency(platform::http::Client({.Timeout = 1s}), url, config, 250ms);
         // Loss is checked first, so the ping figure counts only when nothing was lost. One probe
         // lost in four would read "lost 25 %".
         if (figures.PacketLossPercent > 0) return fmt::format("lost {:.0f} %", figures.PacketLossPercent);
         // A measured time varies from run to run, so it is reduced to two fixed texts: 3 ms is
         // "answered at once", exactly 100 ms is "answered late".
         return std::string(figures.PingMs < 100 ? "answered at once" : "answered late");
       },
       {"lost 100 %", "answered at once", "answered at once", "answered at once", "answered at once",
        "answered at once", "answered at once", "lost 100 %", "answered at once", "answered at once",
        "answered at once", "answered at once"}},
      // Any answer will do, and its body is never read: the notice ends at the headers.
      {"speed test notice",
       1s,
       [](const std::string& url) {
         auto [notice, buildErr] = diagnostics::noticeRequest(withoutSlash(url), "start", "s", "k");
         // A request that could not be built is reported here and never sent.
         if (buildErr) return buildErr.Message();
         auto [answer, err] = platform::http::Client({.Timeout = 1s}).Do(notice);
         // A refusal is not an error at this level: a 503 gives "HTTP 503", while err is left for
         // exchanges that fail before the headers are complete.
         return err ? err.Message() : fmt::format("HTTP {}", answer.StatusCode);
       },
       {"Get \"", "HTTP 200", "HTTP 200", "HTTP 200", "HTTP 200", "HTTP 503", "HTTP 200", "Get \"", "HTTP 200",
        "HTTP 200", "HTTP 200", "HTTP 503"}},
      // A HEAD, then a GET: whatever status answers either, however slow its body, counts.
      {"state network quick check",
       2s,
       [](const std::string& url) {
         // Only the two peers that never complete their headers, the first and the eighth, give
         // "unreachable".
         return std::string(diagnostics::quickCheckVelocimetro(url, 1s) ? "answers" : "unreachable");
       },
       {"unreachable", "answers", "answers", "answers", "answers", "answers", "answers", "unreachable", "answers",
        "answers", "answers", "answers"}},
  };
}

}  // namespace quorvane::hostile
