// The public speed-test service's server list, ordered by the distance from a user whose
// position ("lat,lon") is the first line.

#include "fuzz_input.hpp"
#include "platform/ookla/internal.hpp"

namespace ookla = quorvane::platform::ookla;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [position, list] = quorvane::fuzz::SplitAtLineFeed(quorvane::fuzz::AsText(data, size));
  const std::size_t comma = position.find(',');
  ookla::UserInfo user;
  user.Lat = std::string(position.substr(0, comma));
  if (comma != std::string_view::npos) user.Lon = std::string(position.substr(comma + 1));
  (void)ookla::readServerList(std::string(list), &user);
  (void)ookla::readServerList(std::string(list), nullptr);
  return 0;
}
