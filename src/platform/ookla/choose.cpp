/*
 * Picks the servers a test can use, either by looking up given identifiers or by timing several
 * candidates at once. Without identifiers, the leading entries of the list are probed, one thread
 * for each and all under one deadline, and those that answered are sorted by round trip. Either
 * way an empty choice is an error, so a successful result holds at least one server.
 */
#include <algorithm>
#include <optional>
#include <thread>

#include "platform/ookla/internal.hpp"

namespace quorvane::platform::ookla {

namespace {

// The order follows `ids`, not the list. An unknown identifier is skipped and a repeated one
// repeats its server: "7", "9", "7" with only 7 listed gives that server twice.
std::vector<Server> preferredServers(const std::vector<Server>& servers, const std::vector<std::string>& ids) {
  std::vector<Server> chosen;
  for (const auto& id : ids) {
    const auto it = std::find_if(servers.begin(), servers.end(), [&](const Server& s) { return s.ID == id; });
    if (it != servers.end()) chosen.push_back(*it);
  }
  return chosen;
}

// A warm-up probe opens the connection, so that the timed one measures the round trip alone.
std::optional<std::chrono::nanoseconds> warmProbe(const http::Client& client, const Settings& settings,
                                                  const Server& server, Clock::time_point deadline) {
  // Both probes share the deadline, so a slow set-up leaves less time for the timed one.
  if (probeLatency(client, settings, server, deadline).Err) return std::nullopt;
  auto [latency, err] = probeLatency(client, settings, server, deadline);
  if (err) return std::nullopt;
  return latency;
}

}  // namespace

common::Result<std::vector<Server>> Client::ChooseServers(const std::vector<Server>& servers,
                                                          const std::vector<std::string>& preferredIDs) const {
  if (!preferredIDs.empty()) {
    std::vector<Server> chosen = preferredServers(servers, preferredIDs);
    if (chosen.empty()) return {{}, common::Error("nenhum dos servidores preferidos está na lista")};
    return {std::move(chosen), common::Error()};
  }

  const std::size_t count = std::min(settings_.ChoiceCandidates, servers.size());
  const Clock::time_point deadline = Clock::now() + settings_.ChoiceLimit;
  // Sized before the threads start: each writes only its own element, so no lock is needed.
  std::vector<std::optional<std::chrono::nanoseconds>> latencies(count);
  {
    // Leaving this block joins the threads; only then are the latencies complete and fit to read.
    std::vector<std::jthread> probes;
    for (std::size_t i = 0; i < count; ++i) {
      probes.emplace_back([&, i] { latencies[i] = warmProbe(http_, settings_, servers[i], deadline); });
    }
  }

  std::vector<std::size_t> answered;
  for (std::size_t i = 0; i < count; ++i) {
    if (latencies[i]) answered.push_back(i);
  }
  if (answered.empty()) return {{}, common::Error("nenhum servidor respondeu ao teste de latência")};
  // Equal latencies keep the order of the given list.
  std::stable_sort(answered.begin(), answered.end(),
                   [&](std::size_t a, std::size_t b) { return *latencies[a] < *latencies[b]; });
  std::vector<Server> chosen;
  for (std::size_t i : answered) chosen.push_back(servers[i]);
  return {std::move(chosen), common::Error()};
}

}  // namespace quorvane::platform::ookla
