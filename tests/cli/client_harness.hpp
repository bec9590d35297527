#pragma once

// Runs the built client as a user would, in an empty directory, with every address it
// could reach pointed at a loopback stand-in of the company's servers.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "company_server.hpp"
#include "platform/exec/exec.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::cli::testing {

class ClientHarness {
 public:
  using Environment = std::map<std::string, std::optional<std::string>>;

  platform::exec::Output Run(const std::vector<std::string>& args, const Environment& extra = {},
                             const std::string& stdinText = "", const std::string& binary = QV_CLI_BINARY) const;
  // The command Run runs, for a test that starts the client its own way.
  platform::exec::Command Command(const std::vector<std::string>& args, const Environment& extra = {},
                                  const std::string& stdinText = "", const std::string& binary = QV_CLI_BINARY) const;

  // The files the run left in its working directory.
  std::vector<std::filesystem::path> Files() const;
  const std::filesystem::path& Dir() const { return dir_.Path(); }

  CompanyServer Company;

 private:
  quorvane::testing::TempDir dir_;
};

// True in a network namespace that holds nothing but loopback, where a whole diagnosis with
// the built-in catalogue cannot reach any outside address (make test runs the tests there).
bool IsolatedFromNetwork();

using quorvane::testing::ReadFile;
using quorvane::testing::WriteFile;

}  // namespace quorvane::cli::testing
