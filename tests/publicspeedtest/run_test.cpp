// The whole step against a fake service: the order of its exchanges, the result and each failure row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "platform/ookla/fake_service.hpp"
#include "publicspeedtest/publicspeedtest.hpp"
#include "support/sanitizers.hpp"
#include "support/under_load_checks.hpp"

namespace quorvane::publicspeedtest {
namespace {

using std::chrono::milliseconds;
using testing::FakeServiceOptions;
using testing::FakeTestServer;

// Every latency answer waits a little, so that the whole milliseconds are not zero on loopback.
FakeTestServer testServer(std::string dir, std::string name, milliseconds delay, int latencyAnswers = -1) {
  return FakeTestServer{.Dir = dir,
                        .Name = name,
                        .Lat = "-15.7801",
                        .Lon = "-47.9292",
                        .Distance = 0,
                        .LatencyDelays = {delay},
                        .LatencyAnswers = latencyAnswers};
}

// Brasília answers clearly faster, so the choice does not depend on the machine's load.
FakeServiceOptions workingService() {
  return FakeServiceOptions{
      .Servers = {testServer("gyn", "Goiânia", milliseconds(60)), testServer("bsb", "Brasília", milliseconds(8))}};
}

struct Outcome {
  RunResult Run;
  std::vector<std::string> KindsAsked;  // the kinds of request the service got, in the order first asked
  std::string Log;
};

std::vector<std::string> kindsInOrderAsked(const testing::FakeService& service) {
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> firsts;
  for (const char* kind : {"config", "list", "latency", "image", "upload"}) {
    const auto starts = service.ConnectionStarts(kind);
    if (!starts.empty()) firsts.emplace_back(starts.front(), kind);
  }
  std::sort(firsts.begin(), firsts.end());
  std::vector<std::string> kinds;
  for (auto& [when, kind] : firsts) kinds.push_back(std::move(kind));
  return kinds;
}

Outcome runAgainst(const FakeServiceOptions& options) {
  testing::FakeService service(options);
  Outcome outcome;
  ::testing::internal::CaptureStderr();
  outcome.Run = Run(service.ClientSettings());
  outcome.Log = ::testing::internal::GetCapturedStderr();
  outcome.KindsAsked = kindsInOrderAsked(service);
  return outcome;
}

TEST(PublicSpeedtestRun, RunsEachPhaseInOrderAndFillsTheWholeResult) {
  const Outcome outcome = runAgainst(workingService());
  ASSERT_FALSE(outcome.Run.Err) << outcome.Run.Err.Message();
  EXPECT_EQ(outcome.KindsAsked, (std::vector<std::string>{"config", "list", "latency", "image", "upload"}));
  const report::PublicSpeedtestResult& r = outcome.Run.Value;
  EXPECT_EQ(r.ClientMetadata.IP, testing::kFakeUserIP);
  EXPECT_EQ(r.ClientMetadata.Isp, testing::kFakeUserIsp);
  EXPECT_EQ(r.ClientMetadata.Lat, testing::kFakeUserLat);
  EXPECT_EQ(r.ClientMetadata.Lon, testing::kFakeUserLon);
  EXPECT_EQ(r.ClientMetadata.Country, testing::kFakeCountry);  // the server's, not the user's "BR"
  EXPECT_EQ(r.ServerName, "Brasília");
  EXPECT_EQ(r.ServerHost, "bsb.example:8080");
  EXPECT_GE(r.PingMs, 8);
  EXPECT_EQ(r.PingMs, std::trunc(r.PingMs));
  EXPECT_EQ(r.JitterMs, std::trunc(r.JitterMs));
  EXPECT_GT(r.DownloadMbps, 0);
  EXPECT_GT(r.UploadMbps, 0);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.LatencyFailure + r.DownloadFailure + r.UploadFailure, "");
  EXPECT_EQ(outcome.Log, "");
  ASSERT_TRUE(r.UnderLoad);
  EXPECT_GE(r.UnderLoad->DownloadLatencyMs, 8);
  EXPECT_GE(r.UnderLoad->UploadLatencyMs, 8);
}

// The latency during each transfer is taken on a connection of its own, beside the four that
// transfer: a server whose latency answers wait while it serves them shows that wait under load
// only, and the kernel's counts of the transfers' connections come with it.
TEST(PublicSpeedtestRun, LatencyUnderLoadIsWhatTheBusyServerAdds) {
  FakeServiceOptions options = workingService();
  options.LatencyDelayUnderLoad = milliseconds(150);
  // Paced, the transfers follow one another without a pause, as on a real link.
  testing::Pacer downloadPacer(20e6 / 8);
  testing::Pacer uploadPacer(20e6 / 8);
  options.DownloadPacer = &downloadPacer;
  options.UploadPacer = &uploadPacer;
  testing::FakeService service(options);
  platform::ookla::Settings settings = service.ClientSettings();
  settings.LatencyProbeInterval = milliseconds(50);
  settings.TransferDuration = testing::SanitizerTime(milliseconds(1500));
  settings.TransferLimit = settings.TransferDuration + milliseconds(3000);
  const RunResult run = publicspeedtest::Run(settings);
  ASSERT_FALSE(run.Err) << run.Err.Message();
  const report::PublicSpeedtestResult& r = run.Value;
  EXPECT_LT(r.PingMs, 50);
  ASSERT_TRUE(r.UnderLoad);
  // Each answer also waits the server's own 8 ms.
  testing::ExpectLoopbackUnderLoad(*r.UnderLoad, 150 + 8);
}

// How far a failed run got: the fields before that point are filled, the others are zero.
enum class Stage { Metadata, Server, Ping, Download, Everything };

void expectFilledUpTo(const report::PublicSpeedtestResult& r, Stage reached) {
  EXPECT_EQ(r.ServerName.empty(), reached < Stage::Server);
  EXPECT_EQ(r.ServerHost.empty(), reached < Stage::Server);
  EXPECT_EQ(r.PingMs == 0, reached < Stage::Ping);
  EXPECT_EQ(r.DownloadMbps == 0, reached < Stage::Download);
  EXPECT_EQ(r.UploadMbps == 0, reached < Stage::Everything);
  EXPECT_EQ(r.Error, "");
}

TEST(PublicSpeedtestRun, KeepsWhatWasMeasuredBeforeAFailure) {
  struct Case {
    const char* Name;
    std::function<void(FakeServiceOptions&)> Break;
    std::string Error;  // the returned error starts with this; empty: no error
    bool UserKnown;
    Stage Reached;
  };
  const std::vector<Case> cases = {
      {"user information failing", [](auto& o) { o.ConfigStatus = 500; }, "", false, Stage::Everything},
      {"user information empty", [](auto& o) { o.ConfigBody = ""; }, "", false, Stage::Everything},
      {"server list failing", [](auto& o) { o.ListStatus = 500; }, "falha ao buscar lista de servidores: ", true,
       Stage::Metadata},
      {"no server listed", [](auto& o) { o.ListBody = "[]"; }, "falha ao buscar lista de servidores: ", true,
       Stage::Metadata},
      {"no server answering", [](auto& o) { o.Servers = {testServer("bsb", "Brasília", milliseconds(8), 0)}; },
       "não foi possível encontrar um servidor de teste: ", true, Stage::Metadata},
      {"latency test failing", [](auto& o) { o.Servers = {testServer("bsb", "Brasília", milliseconds(8), 2)}; },
       "falha no teste de ping: ", true, Stage::Server},
      {"download failing", [](auto& o) { o.DownloadStatus = 500; }, "falha no teste de download: ", true, Stage::Ping},
      {"upload failing", [](auto& o) { o.UploadStatus = 500; }, "falha no teste de upload: ", true, Stage::Download},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeServiceOptions options = workingService();
    c.Break(options);
    const Outcome outcome = runAgainst(options);
    const report::PublicSpeedtestResult& r = outcome.Run.Value;

    EXPECT_EQ(outcome.Run.Err.Message().substr(0, c.Error.size()), c.Error);
    EXPECT_EQ(static_cast<bool>(outcome.Run.Err), !c.Error.empty()) << outcome.Run.Err.Message();
    expectFilledUpTo(r, c.Reached);
    // The failure that stopped a measuring phase is kept under that phase, as the error's cause.
    const std::string failure = outcome.Run.Err ? outcome.Run.Err.Message().substr(c.Error.size()) : "";
    EXPECT_EQ(r.LatencyFailure, c.Reached == Stage::Server ? failure : "");
    EXPECT_EQ(r.DownloadFailure, c.Reached == Stage::Ping ? failure : "");
    EXPECT_EQ(r.UploadFailure, c.Reached == Stage::Download ? failure : "");

    const report::ClientInfo& meta = r.ClientMetadata;
    EXPECT_EQ(meta.IP, c.UserKnown ? testing::kFakeUserIP : "");
    EXPECT_EQ(meta.Isp, c.UserKnown ? testing::kFakeUserIsp : "");
    EXPECT_EQ(meta.Lat, c.UserKnown ? testing::kFakeUserLat : "");
    EXPECT_EQ(meta.Lon, c.UserKnown ? testing::kFakeUserLon : "");
    EXPECT_EQ(meta.Country, c.UserKnown && c.Reached >= Stage::Server ? testing::kFakeCountry : "");

    const std::string warning = "AVISO: Falha ao buscar informações do usuário (FetchUserInfo): ";
    EXPECT_EQ(outcome.Log.find(warning) != std::string::npos, !c.UserKnown) << outcome.Log;
  }
}

}  // namespace
}  // namespace quorvane::publicspeedtest
