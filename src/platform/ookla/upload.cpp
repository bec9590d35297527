#include <algorithm>
#include <cstring>

#include "platform/ookla/transfer.hpp"

namespace quorvane::platform::ookla {

namespace {

// Posts one body, ended early once the test is over. The server answers once it has read the
// body, so the bytes the transport sent count as arriving evenly until the answer: a hand-over
// or a send only fills buffers, which on a slow link hold whole bodies.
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
  const Clock::time_point start = Clock::now();
  auto [response, err] = client.Do(request);
  // The server answers once it has read the body; its answer's own body may come later.
  const Clock::time_point answered = start + response.Phases.HeadersDone;
  common::Error failure = checkAnswer(request, response, err);
  if (!failure) test.CountSpread(response.UploadedBytes, start, answered);
  return failure;
}

}  // namespace

common::Result<double> Client::UploadTest(const Server& server) const {
  TransferTest test(settings_);
  return test.Run([&]() -> TransferTest::Exchange { return [&] { return postBody(http_, settings_, server, test); }; });
}

}  // namespace quorvane::platform::ookla
