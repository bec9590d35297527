/*
 * Builds one argument list for the sandbox script, runs it as a child process and reads back what
 * it left on disk. Both ways of running first ask the script whether a sandbox is possible, and
 * return an empty result with skipReason filled when it is not, so callers must look at skipReason
 * before the result. A client run then gathers the files of the work and reports directories into
 * an Outcome, while a probe run returns only the process output and leaves the files to its
 * caller.
 */
#include "e2e/sandbox_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "config/installation.hpp"
#include "platform/http/http.hpp"
#include "support/files.hpp"

namespace quorvane::e2e {
namespace {

// The check's exit status that turns a test into a skip; another non-zero status counts as a
// failure.
constexpr int kSandboxSkipStatus = 77;

std::vector<std::filesystem::path> filesMatching(const std::filesystem::path& dir, const std::regex& name) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
  }
  // Directory iteration has no defined order. The uploaded reports' numbers are four digits wide,
  // so sorting by path puts report-0002 before report-0010.
  std::sort(found.begin(), found.end());
  return found;
}

// Whether sandbox.sh can make a sandbox here; the reason in skipReason when it cannot.
bool sandboxPossible(std::string& skipReason) {
  platform::exec::Command check;
  check.Argv = {QV_SANDBOX_SCRIPT, "--check"};
  check.Timeout = std::chrono::seconds(30);
  platform::exec::Output probe = platform::exec::Run(check).Value;
  if (probe.ExitStatus == kSandboxSkipStatus) {
    skipReason = probe.Stderr;
    return false;
  }
  // A check that broke is recorded as a test failure, not a skip, and the run still goes ahead.
  EXPECT_EQ(probe.ExitStatus, 0) << probe.Stderr;
  return true;
}

// sandbox.sh's options every run gives: the world server, where its files go, the time limit.
std::vector<std::string> sandboxArgv(const std::filesystem::path& reportsDir, std::chrono::seconds timeout) {
  // Makes one level only, so the work directory must already exist.
  std::filesystem::create_directory(reportsDir);
  return {QV_SANDBOX_SCRIPT,
          "--world-server",
          QV_WORLD_SERVER,
          "--reports-dir",
          reportsDir.string(),
          "--timeout",
          std::to_string(timeout.count())};
}

}  // namespace

std::size_t Outcome::countRequests(const std::string& prefix) const {
  // The prefix decides how narrow the count is: one that stops before the status counts every
  // answer to that request, one ending in "429" only the refusals.
  return static_cast<std::size_t>(
      std::count_if(Requests.begin(), Requests.end(), [&](const auto& r) { return r.starts_with(prefix); }));
}

std::string HostOf(const std::string& url) { return platform::http::SplitURL(url).Value.Host; }

bool IsCompanyHost(const std::string& host) {
  // Parsed on the first call and shared by later ones.
  static const config::Installation installation = config::ParseInstallation(config::EmbeddedInstallationJSON()).Value;
  return config::CompanyDomainOf(installation.CompanyDomains, host) != nullptr;
}

Outcome RunInSandbox(const SandboxRun& run, const std::filesystem::path& workDir, std::string& skipReason) {
  if (!sandboxPossible(skipReason)) return {};
  const std::filesystem::path reportsDir = workDir / "reports";
  std::vector<std::string> argv = sandboxArgv(reportsDir, run.Timeout);
  argv.insert(argv.end(), {"--speedtest-phases", run.SpeedTestPhases});
  for (const auto& scenario : run.Scenarios) {
    argv.push_back("--scenario");
    argv.push_back(scenario);
  }
  argv.insert(argv.end(), run.SandboxOptions.begin(), run.SandboxOptions.end());
  // Ends the script's own options; what follows is the command to run inside.
  argv.push_back("--");
  std::filesystem::path client = QV_CLI_BINARY;
  if (run.RunsACopy) {
    client = workDir / "bin" / "quorvane-cli";
    std::filesystem::create_directory(client.parent_path());
    // copy_file fails if the target exists, so a work directory serves one such run.
    std::filesystem::copy_file(QV_CLI_BINARY, client);
  }
  argv.push_back(client.string());
  argv.insert(argv.end(), run.ClientArgs.begin(), run.ClientArgs.end());

  platform::exec::Command options;
  options.Argv = argv;
  options.WorkingDir = workDir;
  // The script stops the client at the run's limit and then tears the world down.
  options.Timeout = run.Timeout + std::chrono::seconds(30);
  for (const char* name : {"QUORVANE_SERVER_API", "QUORVANE_PUBLIC_URL", "QUORVANE_ESTADUAL_URL", "STATUS_PAGE_API_URL",
                           "QUORVANE_API_KEY", "QUORVANE_SERVER_URL"}) {
    options.Environment[name] = std::nullopt;
  }
  Outcome outcome;
  outcome.Process = platform::exec::Run(options).Value;

  const auto reports = filesMatching(workDir, std::regex("report-[0-9a-f]{32}\\.json"));
  // With no report file, or several, Report stays null, which tests use to show that no diagnosis
  // ran.
  if (reports.size() == 1) {
    // Without exceptions, malformed JSON gives a discarded value, so is_object() is false and the
    // test can still print the output.
    outcome.Report = nlohmann::json::parse(testing::ReadFile(reports[0]), nullptr, false);
  }
  for (const auto& path : filesMatching(reportsDir, std::regex("report-\\d{4}\\.json"))) {
    outcome.Uploaded.push_back(nlohmann::json::parse(testing::ReadFile(path), nullptr, false));
  }
  std::istringstream log(testing::ReadFile(reportsDir / "requests.log"));
  for (std::string line; std::getline(log, line);) outcome.Requests.push_back(line);
  // Read after the process ends, so it shows whatever executable an update left in place.
  if (run.RunsACopy) outcome.Executable = testing::ReadFile(client);
  return outcome;
}

platform::exec::Output RunProbeInSandbox(const std::vector<std::string>& sandboxOptions,
                                         const std::vector<std::string>& command, std::chrono::seconds timeout,
                                         const std::filesystem::path& workDir, std::string& skipReason) {
  if (!sandboxPossible(skipReason)) return {};
  std::vector<std::string> argv = sandboxArgv(workDir / "reports", timeout);
  argv.insert(argv.end(), sandboxOptions.begin(), sandboxOptions.end());
  argv.push_back("--");
  argv.insert(argv.end(), command.begin(), command.end());
  platform::exec::Command options;
  options.Argv = argv;
  options.WorkingDir = workDir;
  // A 60 s limit gives the script 90 s in all, leaving it time to clean up.
  options.Timeout = timeout + std::chrono::seconds(30);
  return platform::exec::Run(options).Value;
}

bool SawOnlyTheSandboxLink(const Outcome& outcome) {
  // The script prints the client namespace's interfaces before running the client: lo and the pair.
  return std::regex_search(outcome.Process.Stderr,
                           std::regex("\nlo +UNKNOWN[^\n]*\nqvc\\d+@if\\d+ +UP +192\\.168\\.77\\.2/24"));
}

}  // namespace quorvane::e2e
