#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/ookla/transfer.hpp"

namespace quorvane::platform::ookla {

namespace {

// Posts one body, ended early once the test is over. Its bytes count as the server's kernel
// acknowledged them: bytes handed to the transport may wait in buffers, and on a slow link the
// connections' buffers drain unevenly after the end.
common::Error postBody(const http::Client& client, const Settings& settings, const Server& server, TransferTest& test) {
  http::Request request = newRequest(settings, "POST", serverFile(server, "upload.php"), test.Deadline());
  request.Headers.push_back({"Content-Type", "application/octet-stream"});
  request.MaxBodyBytes = kSmallAnswerMaxBytes;
  std::size_t left = settings.UploadBodyBytes;
  request.BodyStream = [&](char* buffer, std::size_t room) -> std::ptrdiff_t {
    if (test.Over()) return 0;
    const std::size_t length = std::min(room, left);
    std::memset(buffer, 'Q', length);
    left -= length;
    return static_cast<std::ptrdiff_t>(length);
  };
  std::optional<std::size_t> counting;
  http::HealthWatch health;
  request.WatchTransport = [&](std::shared_ptr<const http::TransportCounter> connection) {
    if (counting) test.EndCount(*counting);
    health.Seen(connection);
    counting = test.CountAcknowledged(std::move(connection));
  };
  const Clock::time_point start = Clock::now();
  auto [response, err] = client.Do(request);
  if (counting) test.EndCount(*counting);
  test.CountHealth(health.Finish());
  common::Error failure = checkAnswer(request, response, err);
  // Without the kernel's counts, the server, which answers once it has read the body, says that
  // the bytes the transport sent arrived by then: they count as arriving evenly until the answer.
  if (!failure && !counting) {
    test.CountSpread(response.UploadedBytes, start, start + response.Phases.HeadersDone);
  }
  return failure;
}

}  // namespace

common::Result<double> Client::UploadTest(const Server& server, http::TransferLoad* load) const {
  TransferTest test(settings_);
  return test.Run([&]() -> TransferTest::Exchange { return [&] { return postBody(http_, settings_, server, test); }; },
                  server, load);
}

}  // namespace quorvane::platform::ookla
