/*
 * Checks which tools Check reports as available by pointing PATH at temporary directories filled
 * with small files. PATH belongs to the whole process, so the helper swaps it in, runs Check and
 * puts the old value back before returning.
 */
#include "preflight/preflight.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace quorvane::preflight {
namespace {

// Runs Check with PATH set to the given directories.
report::Capabilities checkWithPath(const std::string& path) {
  const char* saved = std::getenv("PATH");
  // Copied into a string because setenv may invalidate the pointer that getenv returned. An unset
  // PATH comes back as an empty one.
  const std::string restore = saved ? saved : "";
  setenv("PATH", path.c_str(), 1);
  report::Capabilities caps = Check();
  setenv("PATH", restore.c_str(), 1);
  return caps;
}

// The stream closes at the end of its statement, before the mode is changed.
void makeTool(const std::filesystem::path& dir, const std::string& name, std::filesystem::perms perms) {
  std::ofstream(dir / name) << "#!/bin/sh\n";
  std::filesystem::permissions(dir / name, perms);
}

TEST(Preflight, FindsExecutableToolsOnPath) {
  testing::TempDir bin, other;
  using std::filesystem::perms;
  makeTool(bin.Path(), "ping", perms::owner_all);
  makeTool(bin.Path(), "traceroute", perms::owner_read | perms::owner_write);  // not executable
  std::filesystem::create_directory(bin.Path() / "ip");                        // a directory, not a program
  makeTool(other.Path(), "ip", perms::owner_all);

  report::Capabilities caps = checkWithPath(bin.Path().string());
  EXPECT_TRUE(caps.CanPing);
  EXPECT_FALSE(caps.CanTraceroute);
  EXPECT_FALSE(caps.CanViewRoutes);
  EXPECT_FALSE(caps.CanGetMac);
  EXPECT_FALSE(caps.CanPowerShell);

  // The directory named ip comes first in the search and must not stop it: the executable in the
  // second directory still counts.
  caps = checkWithPath(bin.Path().string() + ":" + other.Path().string());
  EXPECT_TRUE(caps.CanViewRoutes);

  caps = checkWithPath("");
  EXPECT_FALSE(caps.CanPing);
}

}  // namespace
}  // namespace quorvane::preflight
