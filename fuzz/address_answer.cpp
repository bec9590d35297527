// The speed-test server's address answer, read by the address detection itself: the HTTP client
// cuts the body at the end of its first JSON value and the detection decodes that.

#include <string>

#include "fuzz_input.hpp"
#include "loopback_server.hpp"
#include "velocimetro/phases.hpp"

namespace fz = quorvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::LoopbackServer& server = fz::LoopbackServer::Get();
  server.Serve([body = std::string(fz::AsText(data, size))](std::string_view) {
    return fz::Answer(200, "application/json", body);
  });
  (void)quorvane::velocimetro::detectAddress(server.URL(), {});
  return 0;
}
