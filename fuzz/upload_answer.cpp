// The central server's answer to an upload, read by the upload itself: the first byte of the
// input picks the answer's status, the rest is its body. A 2xx answer means the report was
// taken, whatever its body; any other is a failure.

#include <array>
#include <string>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "loopback_server.hpp"
#include "report/uploader.hpp"

namespace fz = quorvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::array<int, 8> kStatuses = {200, 201, 204, 400, 401, 429, 500, 503};
  const int status = kStatuses[data[0] % kStatuses.size()];
  fz::LoopbackServer& server = fz::LoopbackServer::Get();
  server.Serve([status, body = std::string(fz::AsText(data + 1, size - 1))](std::string_view) {
    return fz::Answer(status, "application/json", body);
  });
  static const quorvane::report::AnalyzedReport report{};
  const quorvane::common::Result<quorvane::report::APIResponse> result =
      quorvane::report::uploadWith(server.URL(), "key", "1.0.0", 1, {}, report, [](std::chrono::nanoseconds) {});
  fz::Require(!result.Err == (status / 100 == 2), "the verdict does not follow the status");
  return 0;
}
