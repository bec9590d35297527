#pragma once

// Internal to the ping and traceroute tools: what a probe settles on, the probes and
// runs as functions of that state (so they can be exercised against stand-in tools),
// and the millisecond reading shared by both parsers.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {

// One tool's probed options: fixed once per process, read-only afterwards.
struct ToolState {
  std::string Command;                // "ping" or "traceroute"
  std::vector<std::string> Template;  // arguments before the target; "%d" stands for the count
  std::string Display;
  common::Error ProbeError;  // set when no option was left in the template
};

// The template item that stands for ping's packet count.
inline constexpr std::string_view kCountPlaceholder = "%d";
// What the displayed command shows in its place.
inline constexpr std::string_view kDisplayedCountPlaceholder = "<count>";

// The probes themselves, run against whatever "ping" / "traceroute" the search path finds.
ToolState probePingTool();
ToolState probeTracerouteTool();

PingOutcome runPingWith(const ToolState& tool, const std::string& target, std::int64_t count);
TracerouteOutcome runTracerouteWith(const ToolState& tool, const std::string& target);

// A tool's "<digits>.<digits>" milliseconds as nanoseconds, truncated toward zero.
// Text that is not such a number reads as 0.
std::chrono::nanoseconds parseToolMilliseconds(std::string_view text);

}  // namespace quorvane::nethealth
