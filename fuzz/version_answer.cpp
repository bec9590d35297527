// The update server's version answer, read as the update check reads it, with the versions
// it names compared with the client's.

#include "fuzz_input.hpp"
#include "platform/semver/semver.hpp"
#include "selfupdater/updater.hpp"

namespace semver = quorvane::platform::semver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::selfupdater::VersionInfo info;
  if (quorvane::platform::json::Decode(quorvane::fuzz::AsText(data, size), info,
                                       quorvane::platform::json::Trailing::Ignore)) {
    return 0;
  }
  static const semver::Version current = *semver::Parse("1.0.0");
  for (const std::string* text : {&info.LatestClientVersion, &info.MinClientVersion}) {
    if (const auto version = semver::Parse(*text)) (void)(current < *version);
  }
  return 0;
}
