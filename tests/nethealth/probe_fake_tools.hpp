#pragma once

// Stand-in ping and traceroute programs for the probe and run tests: small shell scripts
// in a temporary directory put first on the search path for the lifetime of the object.

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace quorvane::nethealth::testing {

class FakeTools {
 public:
  // alone: the search path holds only the fake tools' directory, so real tools vanish.
  explicit FakeTools(bool alone = false);
  ~FakeTools();
  FakeTools(const FakeTools&) = delete;
  FakeTools& operator=(const FakeTools&) = delete;

  // A tool that appends its arguments as one line to <name>.args, then runs the shell
  // body with them.
  void Add(const std::string& name, const std::string& body);
  // The argument lines the tool was called with, one per call.
  std::string Calls(const std::string& name) const;

  const std::filesystem::path& Dir() const { return dir_.Path(); }

 private:
  quorvane::testing::TempDir dir_;
  std::string savedPath_;
};

// A real tool output kept among the test fixtures.
std::string Fixture(const std::string& relative);

}  // namespace quorvane::nethealth::testing
