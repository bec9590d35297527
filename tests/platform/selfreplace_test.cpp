/*
 * Checks that ReplaceFile installs the given bytes with mode 0755, that its failures leave the
 * directory listing as it was, and that ExecutablePath finds the test binary. Each replacement
 * case works in a fresh temporary directory and goes through the same steps: prepare the target,
 * call once, then inspect the error, the file and the names left beside it.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/selfreplace/selfreplace.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::platform::selfreplace {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::TempDir;

// The temporary stream is flushed and closed at the end of the statement, so the bytes are in the
// file before the caller changes its mode or replaces it.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Returns names without their directory, so a listing can be compared with a literal set such as
// the single name quorvane-cli.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

mode_t permissions(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(SelfReplace, PutsTheBytesInPlaceAsAnExecutable) {
  struct Case {
    std::string name;
    bool targetExists;
    std::string newBytes;
  };
  // The cases cover an embedded zero byte, a size of 3 << 20 (3,145,728 bytes), no bytes at all
  // and a target that does not exist yet. The first string carries its length, 9, because the zero
  // byte would otherwise end it after four.
  const std::vector<Case> cases = {
      {"small program over an old one", true,
       std::string("\x7f"
                   "ELF\x00novo",
                   9)},
      {"several megabytes", true, std::string(3 << 20, 'x')},
      {"empty file", true, ""},
      {"no file there yet", false, "novo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.Path() / "quorvane-cli";
    if (c.targetExists) {
      writeFile(target, "programa antigo");
      // Owner read and write only, so 0755 afterwards can only come from the replacement.
      fs::permissions(target, fs::perms(0600));
    }

    const common::Error err = ReplaceFile(target, c.newBytes);

    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(quorvane::testing::ReadFile(target), c.newBytes);
    EXPECT_EQ(permissions(target), 0755u);
    // A set with one name catches both a missing target and a temporary file under whatever name.
    EXPECT_EQ(entries(dir.Path()), std::set<std::string>{"quorvane-cli"}) << "temporary file left behind";
  }
}

TEST(SelfReplace, FailsWithoutLeavingATemporaryFile) {
  struct Case {
    std::string name;
    // Prepares the directory and returns the target to replace.
    std::function<fs::path(const fs::path&)> setUp;
  };
  const std::vector<Case> cases = {
      {"directory does not exist", [](const fs::path& d) { return d / "missing" / "quorvane-cli"; }},
      {"directory is a file",
       [](const fs::path& d) {
         writeFile(d / "plain", "x");
         return d / "plain" / "quorvane-cli";
       }},
      {"target is a directory, so the final rename fails",
       [](const fs::path& d) {
         fs::create_directory(d / "quorvane-cli");
         writeFile(d / "quorvane-cli" / "inside", "x");
         return d / "quorvane-cli";
       }},
  };
  // Each setUp gets its own empty directory, so the files that one failure case needs cannot
  // affect the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = c.setUp(dir.Path());
    const std::set<std::string> before = entries(dir.Path());

    const common::Error err = ReplaceFile(target, "novo");

    EXPECT_TRUE(err);
    EXPECT_NE(err.Message().find(dir.Path().string()), std::string::npos) << err.Message();
    // Compares names at the top level only; what lies inside a subdirectory is not looked at.
    EXPECT_EQ(entries(dir.Path()), before);
  }
}

TEST(SelfReplace, FindsTheRunningProgramsFile) {
  // The path and the error come back together, so the error is asserted first and the path is used
  // only on success.
  auto [path, err] = ExecutablePath();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "test_platform");
  EXPECT_TRUE(fs::is_regular_file(path));
}

}  // namespace
}  // namespace quorvane::platform::selfreplace
