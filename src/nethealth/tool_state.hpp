#pragma once

// Internal to the ping and traceroute tools: what a probe settles on, the probes, and the
// runs as functions of that state (so they can be exercised against stand-in tools), their
// time limits, and the millisecond reading shared by both parsers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "nethealth/tools.hpp"

namespace quorvane::nethealth {

// One tool's options as its probe left them. The network run probes each tool once and passes
// this to every use of it.
struct ToolState {
  std::string Command;                // "ping" or "traceroute"
  std::vector<std::string> Template;  // arguments before the target; "%d" stands for the count
  // "ping -c <count> -i 0.4", "traceroute -w 1 -q 3 -n -m 20"; a traceroute probe that accepted
  // no option leaves it empty.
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

// limit: how long the tool may run; nullopt derives it from the arguments (below). A ping
// stopped at its limit gives no result; a traceroute keeps the hops it printed.
common::Result<report::PingResult> runPingWith(const ToolState& tool, const std::string& target, std::int64_t count,
                                               std::optional<std::chrono::nanoseconds> limit = std::nullopt);
common::Result<std::vector<report::TraceHop>> runTracerouteWith(
    const ToolState& tool, const std::string& target, std::optional<std::chrono::nanoseconds> limit = std::nullopt);
common::Result<std::vector<report::RouteEntry>> getRoutingTableWithin(std::chrono::nanoseconds limit);

// ---- time limits: no tool runs unbounded ----

// After its last packet ping waits for the late replies (iputils and busybox: at most 10 s).
inline constexpr std::chrono::seconds kPingLastReplyWait{10};
// Added to every tool's own time: start-up and the look-up of a target given by name.
inline constexpr std::chrono::seconds kToolMargin{10};
// The longest a traceroute may run, whatever its options allow.
inline constexpr std::chrono::minutes kTracerouteLongest{3};
// A traceroute given one option alone, during the probe, only prints its usage.
inline constexpr std::chrono::seconds kTracerouteProbeLimit{5};
// "ip route show" reads a kernel table.
inline constexpr std::chrono::seconds kRoutingToolLimit{5};

// ping's arguments: count ("-c", 1 when absent) × interval ("-i" seconds, 1 when absent),
// plus the wait for the last reply and the margin.
std::chrono::nanoseconds pingTimeLimit(const std::vector<std::string>& arguments);
// traceroute's arguments: hops ("-m", 30) × probes per hop ("-q", 3) × wait per probe ("-w"
// seconds, 5; the first figure of "MAX,HERE,NEAR"), plus the margin, at most kTracerouteLongest.
// The figures in parentheses are the tool's own defaults, used when an option is absent.
std::chrono::nanoseconds tracerouteTimeLimit(const std::vector<std::string>& arguments);

// What a tool stopped at its time limit reports (ErrorKind::Timeout).
common::Error toolTimedOut(std::string_view command, std::chrono::nanoseconds limit);

// A tool's "<digits>.<digits>" milliseconds as nanoseconds, truncated toward zero.
// Text that is not such a number reads as 0.
std::chrono::nanoseconds parseToolMilliseconds(std::string_view text);

}  // namespace quorvane::nethealth
