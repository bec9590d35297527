#include <fmt/format.h>

#include <array>

#include "platform/ookla/transfer.hpp"

namespace quorvane::platform::ookla {

namespace {

// The image sides the servers offer; a connection starts with kFirstSide and takes the next
// larger one whenever an image arrives faster than kQuickImage, so fast links are not limited by
// the requests' own round trips.
constexpr std::array kSides = {350, 500, 750, 1000, 1500, 2000, 2500, 3000, 3500, 4000};
constexpr std::size_t kFirstSide = 3;
constexpr auto kQuickImage = std::chrono::milliseconds(250);

common::Error fetchImage(const http::Client& client, const Settings& settings, const Server& server, int side,
                         TransferTest& test) {
  http::Request request =
      newRequest(settings, "GET", serverFile(server, fmt::format("random{}x{}.jpg", side, side)), test.Deadline());
  // The bytes that crossed the link are counted, never what a compressed body inflates to.
  request.Headers.push_back({"Accept-Encoding", "identity"});
  http::HealthWatch health;
  request.WatchTransport = [&](std::shared_ptr<const http::TransportCounter> connection) {
    health.Seen(std::move(connection));
  };
  bool cut = false;
  auto [response, err] = client.Do(request, [&](std::string_view piece) {
    test.Count(piece.size());
    cut = test.Over();
    return !cut;
  });
  test.CountHealth(health.Finish());
  // A transfer stopped because the test ended is no failure.
  return checkAnswer(request, response, cut ? common::Error() : err);
}

}  // namespace

common::Result<double> Client::DownloadTest(const Server& server, http::TransferLoad* load) const {
  TransferTest test(settings_);
  return test.Run(
      [&]() -> TransferTest::Exchange {
        return [&, side = kFirstSide]() mutable {
          const Clock::time_point started = Clock::now();
          common::Error err = fetchImage(http_, settings_, server, kSides[side], test);
          if (!err && Clock::now() - started < kQuickImage && side + 1 < kSides.size()) ++side;
          return err;
        };
      },
      server, load);
}

}  // namespace quorvane::platform::ookla
