#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "platform/http/http.hpp"
#include "platform/ookla/ookla.hpp"

namespace quorvane::platform::ookla {

using Clock = std::chrono::steady_clock;

// The latency file and the upload's answer are a few bytes: read whole, so that the connection
// serves again, but never more than this.
inline constexpr std::size_t kSmallAnswerMaxBytes = 64 << 10;

// The list of the ten nearest servers is a few kilobytes; its whole tree is built at once, and
// a list of empty objects takes tens of times its size in memory.
inline constexpr std::size_t kServerListMaxBytes = 256 << 10;

// A request carrying the client's User-Agent that fails once the deadline passes.
http::Request newRequest(const Settings& settings, std::string method, std::string url, Clock::time_point deadline);

// The client's facts from the service's configuration document (XML).
common::Result<UserInfo> parseConfig(const std::string& body);

// The servers of the service's list (JSON), nearest first: by the distance from the user
// where both positions are known (user may be null), else by the service's own estimate.
common::Result<std::vector<Server>> readServerList(const std::string& body, const UserInfo* user);

// The address of a file beside the server's upload address.
std::string serverFile(const Server& server, std::string_view name);

// Fails unless the exchange succeeded with status 200.
common::Error checkAnswer(const http::Request& request, const http::Response& response, const common::Error& err);

// One round trip to the server's latency file: from sending the request until the answer's
// headers arrive.
common::Result<std::chrono::nanoseconds> probeLatency(const http::Client& client, const Settings& settings,
                                                      const Server& server, Clock::time_point deadline);

}  // namespace quorvane::platform::ookla
