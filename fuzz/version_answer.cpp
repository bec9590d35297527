// The update server's version answer, read by the update check itself: the HTTP client cuts the
// body at the end of its first JSON value and the check decodes it and compares the versions it
// names with the client's. A failed check says neither "available" nor "mandatory", and a
// successful one names a version.

#include <string>

#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "loopback_server.hpp"
#include "platform/semver/semver.hpp"
#include "selfupdater/selfupdater.hpp"

namespace fz = quorvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fz::LoopbackServer& server = fz::LoopbackServer::Get();
  server.Serve([body = std::string(fz::AsText(data, size))](std::string_view) {
    return fz::Answer(200, "application/json", body);
  });
  const quorvane::selfupdater::UpdateCheck check = quorvane::selfupdater::CheckForUpdate(server.URL(), "1.0.0");
  if (check.Err) {
    fz::Require(!check.Available && !check.Mandatory, "a failed check offers an update");
    return 0;
  }
  fz::Require(quorvane::platform::semver::Parse(check.Latest).has_value(), "the latest version is no version");
  return 0;
}
