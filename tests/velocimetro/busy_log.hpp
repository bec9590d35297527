#pragma once

// What the log says of the server's busy answers: each 429 is logged with the wait before the
// next attempt, the only trace the retries leave outside the server.

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

inline constexpr std::string_view kBusyNotice = "WARN (velocimetro): Recebido HTTP 429. Aguardando ";

// The announced waits in milliseconds, in order; a wait not written in milliseconds reads as -1.
inline std::vector<double> AnnouncedWaitsMs(std::string_view log) {
  std::vector<double> waits;
  for (auto at = log.find(kBusyNotice); at != std::string_view::npos; at = log.find(kBusyNotice, at + 1)) {
    const std::string_view rest = log.substr(at + kBusyNotice.size());
    const std::string_view wait = rest.substr(0, rest.find(' '));
    waits.push_back(wait.ends_with("ms") && !wait.ends_with("µs") ? std::stod(std::string(wait)) : -1);
  }
  return waits;
}

// How many busy answers the log announces.
inline int BusyNotices(std::string_view log) { return static_cast<int>(AnnouncedWaitsMs(log).size()); }

}  // namespace quorvane::testing
