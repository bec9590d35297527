// The download and upload tests: parallel connections, counted bytes, failures and limits.

#include <gtest/gtest.h>

#include "platform/http/http.hpp"
#include "platform/ookla/fake_service.hpp"
#include "platform/ookla/ookla.hpp"
#include "support/sanitizers.hpp"

namespace quorvane::platform::ookla {
namespace {

using std::chrono::milliseconds;
using testing::FakeService;
using testing::FakeServiceOptions;
using testing::FakeTestServer;

const FakeTestServer kServer{.Dir = "s", .Name = "s", .Lat = "0", .Lon = "0"};

Server listedServer(const FakeService& service) {
  auto [servers, err] = Client(service.ClientSettings()).FetchServers();
  EXPECT_FALSE(err) << err.Message();
  return servers.empty() ? Server{} : servers[0];
}

// The service's settings, with a test long enough for all its connections to start in this build.
Settings everyConnectionSettings(const FakeService& service) {
  Settings settings = service.ClientSettings();
  settings.TransferDuration = testing::SanitizerTime(settings.TransferDuration);
  settings.TransferLimit = testing::SanitizerTime(settings.TransferLimit);
  return settings;
}

// The bytes a rate in megabits per second stands for over the test's counted time.
double countedBytes(double megabitsPerSecond, const Settings& settings) {
  return megabitsPerSecond * 1'000'000 / 8 *
         std::chrono::duration<double>(settings.TransferDuration - settings.RampUp).count();
}

TEST(OoklaDownload, CountsBytesOfFourParallelConnections) {
  // Paced images: the rate is bounded by what the server sent.
  FakeService service(FakeServiceOptions{.Servers = {kServer}, .DownloadPause = milliseconds(5)});
  const Settings settings = everyConnectionSettings(service);
  auto [rate, err] = Client(settings).DownloadTest(listedServer(service));
  ASSERT_FALSE(err) << err.Message();
  EXPECT_GT(rate, 0);
  EXPECT_LE(countedBytes(rate, settings), static_cast<double>(service.ImageBytesSent()));
  EXPECT_GE(service.Connections("image"), 4u);
}

TEST(OoklaDownload, RateIsWhatAPacedServerSent) {
  // Bytes count as they arrive, so that images cut by the end of the test count up to the cut.
  struct Case {
    const char* Name;
    double Mbps;
    milliseconds Duration;
  };
  const std::vector<Case> cases = {
      {"8 Mbit/s for 3 s", 8.0, milliseconds(3000)},
      {"16 Mbit/s for 10 s", 16.0, milliseconds(10000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::Pacer pacer(c.Mbps * 1e6 / 8);
    FakeService service(FakeServiceOptions{.Servers = {kServer}, .DownloadPacer = &pacer});
    Settings settings = service.ClientSettings();
    settings.TransferDuration = c.Duration;
    settings.RampUp = milliseconds(1000);
    settings.TransferLimit = c.Duration + milliseconds(12000);
    const Client client(settings);
    const Server server = listedServer(service);
    // The test counts from the end of its ramp-up to its end, timed from the call.
    const auto started = std::chrono::steady_clock::now();
    auto [rate, err] = client.DownloadTest(server);
    ASSERT_FALSE(err) << err.Message();
    testing::ExpectPacedRateBetween(pacer, rate, c.Mbps, started + settings.RampUp,
                                    started + settings.TransferDuration);
  }
}

TEST(OoklaUpload, CountsBytesOfFourParallelConnections) {
  FakeService service(FakeServiceOptions{.Servers = {kServer}});
  const Settings settings = everyConnectionSettings(service);
  auto [rate, err] = Client(settings).UploadTest(listedServer(service));
  ASSERT_FALSE(err) << err.Message();
  EXPECT_GT(rate, 0);
  // Every counted byte reached the server, and the ramp-up's bytes were not counted.
  EXPECT_LT(countedBytes(rate, settings), static_cast<double>(service.UploadedBytes()));
  EXPECT_GE(service.Connections("upload"), 4u);
  EXPECT_EQ(service.UserAgents(), std::set<std::string>{settings.UserAgent});
}

TEST(OoklaUpload, RateIsWhatAPacedServerRead) {
  // Whole bodies handed over at once, or bytes still in buffers, must not count as sent.
  struct Case {
    const char* Name;
    double Mbps;
    std::size_t BodyBytes;
  };
  const std::vector<Case> cases = {
      {"8 Mbit/s, 1 MiB bodies", 8.0, 1 << 20},
      {"8 Mbit/s, 256 KiB bodies", 8.0, 256 * 1024},
      // No body ends within the test: what each connection left queued at its end must not count.
      {"2 Mbit/s, 1 MiB bodies", 2.0, 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::Pacer pacer(c.Mbps * 1e6 / 8);
    FakeService service(FakeServiceOptions{.Servers = {kServer}, .UploadPacer = &pacer});
    Settings settings = service.ClientSettings();
    settings.TransferDuration = milliseconds(3000);
    settings.RampUp = milliseconds(1000);
    settings.TransferLimit = milliseconds(15000);
    settings.UploadBodyBytes = c.BodyBytes;
    const Client client(settings);
    const Server server = listedServer(service);
    // The test counts from the end of its ramp-up to its end, timed from the call.
    const auto started = std::chrono::steady_clock::now();
    auto [rate, err] = client.UploadTest(server);
    ASSERT_FALSE(err) << err.Message();
    // A body's bytes count as spread evenly over its exchange: the count may shift by the time
    // the connections took to start.
    const auto starts = service.ConnectionStarts("upload");
    const auto connections = static_cast<std::size_t>(settings.Connections);
    ASSERT_GE(starts.size(), connections);
    testing::ExpectPacedRateBetween(pacer, rate, c.Mbps, started + settings.RampUp, started + settings.TransferDuration,
                                    starts[connections - 1] - started);
  }
}

TEST(OoklaTransfer, FailsOnAnErrorAnswerOrAStall) {
  struct Case {
    const char* Name;
    FakeServiceOptions Options;
    bool Upload;
    bool TimedOut;
  };
  const std::vector<Case> cases = {
      {"download answered 500", {.Servers = {kServer}, .DownloadStatus = 500}, false, false},
      {"upload answered 500", {.Servers = {kServer}, .UploadStatus = 500}, true, false},
      {"download stalled", {.Servers = {kServer}, .DownloadStall = milliseconds(1500)}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FakeService service(c.Options);
    Settings settings = service.ClientSettings();
    settings.TransferLimit = milliseconds(1000);
    const Server server = listedServer(service);
    const Client client(settings);
    auto [rate, err] = c.Upload ? client.UploadTest(server) : client.DownloadTest(server);
    EXPECT_TRUE(err);
    EXPECT_EQ(err.Is(common::ErrorKind::Timeout), c.TimedOut) << err.Message();
    EXPECT_EQ(rate, 0);
  }
}

}  // namespace
}  // namespace quorvane::platform::ookla
