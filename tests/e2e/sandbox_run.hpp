#pragma once

// One run of the real client inside a fresh sandbox network (tests/world/sandbox.sh) and what it
// left behind: exit status, stdout and stderr, the report file, the reports the central server
// received and the requests the world answered.

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/exec/exec.hpp"

namespace quorvane::e2e {

struct Outcome {
  platform::exec::Output Process;
  nlohmann::json Report;                 // the client's report file
  std::vector<nlohmann::json> Uploaded;  // bodies the central server received, in order
  std::vector<std::string> Requests;     // "METHOD host target status", in order
  std::string Executable;                // the client's executable file after the run

  bool printed(const std::string& text) const { return Process.Stdout.find(text) != std::string::npos; }
  bool logged(const std::string& text) const { return Process.Stderr.find(text) != std::string::npos; }
  std::size_t countRequests(const std::string& prefix) const;
};

struct SandboxRun {
  std::vector<std::string> Scenarios;       // sandbox.sh --scenario names
  std::vector<std::string> SandboxOptions;  // more sandbox.sh options, such as --rate 2mbit
  std::vector<std::string> ClientArgs;
  std::chrono::seconds Timeout;
  bool RunsACopy = false;                 // the client may replace its own executable: run a copy of it
  std::string SpeedTestPhases = "2,3,3";  // seconds of the company's ping, download and upload phases
};

// The host part of a URL.
std::string HostOf(const std::string& url);

// A host under the company's own domains, as the installation the client was built with names
// them; the others are the internet's. The world's service faults strike the company's only.
bool IsCompanyHost(const std::string& host);

// Runs the client in a fresh sandbox with its working directory in workDir. Sets skipReason
// instead when this machine cannot make a sandbox.
Outcome RunInSandbox(const SandboxRun& run, const std::filesystem::path& workDir, std::string& skipReason);

// Runs a command of the test's own (a probe of the network itself, not the client) in a fresh
// sandbox made with these sandbox.sh options; the world's files go to workDir/reports. Sets
// skipReason instead when this machine cannot make a sandbox.
platform::exec::Output RunProbeInSandbox(const std::vector<std::string>& sandboxOptions,
                                         const std::vector<std::string>& command, std::chrono::seconds timeout,
                                         const std::filesystem::path& workDir, std::string& skipReason);

// The check every run makes: the client's namespace held only lo and its end of the link.
bool SawOnlyTheSandboxLink(const Outcome& outcome);

}  // namespace quorvane::e2e
