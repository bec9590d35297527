/*
 * Swaps the process's PATH for one leading to recording shell scripts, and puts the saved one back
 * on destruction.
 */
#include "nethealth/probe_fake_tools.hpp"

#include <cstdlib>

#include "support/files.hpp"

namespace quorvane::nethealth::testing {

FakeTools::FakeTools(bool alone) {
  const char* path = std::getenv("PATH");
  savedPath_ = path ? path : "";
  const std::string fakePath = alone ? dir_.Path().string() : dir_.Path().string() + ":" + savedPath_;
  ::setenv("PATH", fakePath.c_str(), 1);
}

FakeTools::~FakeTools() { ::setenv("PATH", savedPath_.c_str(), 1); }

void FakeTools::Add(const std::string& name, const std::string& body) {
  const std::filesystem::path tool = dir_.Path() / name;
  // "$*" joins the arguments with blanks into one line, and $0 is the script's own path, which
  // places the record beside it. Logging comes first, so a body that exits early is still
  // recorded.
  quorvane::testing::WriteFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.args\"\n" + body + "\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
}

std::string FakeTools::Calls(const std::string& name) const {
  return quorvane::testing::ReadFile(dir_.Path() / (name + ".args"));
}

std::string Fixture(const std::string& relative) {
  return quorvane::testing::ReadFile(std::filesystem::path(QV_FIXTURES_DIR) / "nethealth" / relative);
}

}  // namespace quorvane::nethealth::testing
