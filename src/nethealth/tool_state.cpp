/*
 * Holds the process-wide state of ping and traceroute, each probed at most once however many
 * threads ask. The readers and runs below take no lock and start no probe, so the matching probe
 * call must have returned first.
 */
#include "nethealth/tool_state.hpp"

#include <mutex>

namespace quorvane::nethealth {
namespace {

// Written once under the run-once guards below, read-only afterwards.
ToolState pingTool;
ToolState tracerouteTool;
std::once_flag pingProbed;
std::once_flag tracerouteProbed;

}  // namespace

void probePing() {
  std::call_once(pingProbed, [] { pingTool = probePingTool(); });
}

void probeTraceroute() {
  std::call_once(tracerouteProbed, [] { tracerouteTool = probeTracerouteTool(); });
}

std::string pingDisplayText() { return pingTool.Display; }
std::string tracerouteDisplayText() { return tracerouteTool.Display; }
common::Error pingProbeError() { return pingTool.ProbeError; }
common::Error tracerouteProbeError() { return tracerouteTool.ProbeError; }

// Before probePing has run, this would work on a default state with an empty command.
PingOutcome RunPingTest(const std::string& target, std::int64_t count) { return runPingWith(pingTool, target, count); }

TracerouteOutcome RunTraceroute(const std::string& target) { return runTracerouteWith(tracerouteTool, target); }

}  // namespace quorvane::nethealth
