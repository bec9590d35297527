#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

struct ProcessResult {
  int ExitStatus = -1;  // -1 when the program did not exit normally
  std::string Stdout;
  std::string Stderr;
};

struct ProcessOptions {
  std::filesystem::path WorkingDir;                              // empty: the test's own
  std::map<std::string, std::optional<std::string>> Environment;  // nullopt removes a variable
  std::string Stdin;                                             // fed, then closed
  std::chrono::seconds Timeout{60};                              // killed after this
};

// Runs a program (no shell) and collects its output and exit status.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace quorvane::testing
