/*
 * Drives ReplaceFile, RemoveStaleReplacements and ExecutablePath against real files, each case in
 * its own temporary directory. A case builds the starting state, makes one call, then compares the
 * directory listing with the names that should remain, so a leftover temporary file shows up as an
 * extra entry. Success is also judged by content and mode, and failure by the error text. The
 * removal tests use file locks and a second thread to check that a sweep spares the file of a
 * replacement still in progress.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/selfreplace/selfreplace.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::platform::selfreplace {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::TempDir;

// Collects bare names one level deep, hidden ones included. A set makes comparisons independent of
// the order in which the directory is read. The iterator throws if the directory cannot be opened.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100755
// becomes 0755. If stat fails, the zeroed struct yields 0 after the failed expectation.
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
  // The first literal is split because a hex escape takes every hex digit that follows, so the E
  // would otherwise join \x7f. The length 9 (1 + 3 + 1 + 4) is passed explicitly, since
  // construction from a plain literal would stop at the embedded zero byte.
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
      quorvane::testing::WriteFile(target, "programa antigo");
      // Starts from a mode other than 0755, so the later check fails if the replacement merely
      // inherits the old file's mode.
      fs::permissions(target, fs::perms(0600));
    }

    const common::Error err = ReplaceFile(target, c.newBytes);

    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(quorvane::testing::ReadFile(target), c.newBytes);
    EXPECT_EQ(permissions(target), 0755u);
    EXPECT_EQ(entries(dir.Path()), std::set<std::string>{"quorvane-cli"}) << "temporary file left behind";
  }
}

TEST(SelfReplace, FailsWithoutLeavingATemporaryFile) {
  struct Case {
    std::string name;
    // Prepares the directory and returns the target to replace.
    std::function<fs::path(const fs::path&)> setUp;
  };
  // The three cases fail at different points: the parent is absent, the parent is a regular file,
  // or the target name is held by a non-empty directory that a file cannot be renamed over.
  const std::vector<Case> cases = {
      {"directory does not exist", [](const fs::path& d) { return d / "missing" / "quorvane-cli"; }},
      {"directory is a file",
       [](const fs::path& d) {
         quorvane::testing::WriteFile(d / "plain", "x");
         return d / "plain" / "quorvane-cli";
       }},
      {"target is a directory, so the final rename fails",
       [](const fs::path& d) {
         fs::create_directory(d / "quorvane-cli");
         quorvane::testing::WriteFile(d / "quorvane-cli" / "inside", "x");
         return d / "quorvane-cli";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = c.setUp(dir.Path());
    // Taken after setUp, because setUp itself may add entries that have to survive the failed
    // call.
    const std::set<std::string> before = entries(dir.Path());

    const common::Error err = ReplaceFile(target, "novo");

    EXPECT_TRUE(err);
    // The message has to name the path involved; the temporary directory is the part common to all
    // three cases.
    EXPECT_NE(err.Message().find(dir.Path().string()), std::string::npos) << err.Message();
    EXPECT_EQ(entries(dir.Path()), before);
  }
}

TEST(SelfReplace, RemovesOnlyTheFreshFilesOfReplacementsThatDied) {
  enum Kind { File, LockedFile, Directory, Link };
  struct Entry {
    std::string name;
    Kind kind;
    bool wantRemoved;
  };
  // Removal needs the exact prefix built from the target name, then six letters or digits, on an
  // unlocked regular file. So a1B2c3 goes, while abc (3), abcdefg (7) and abc.de (six, but with a
  // dot) stay.
  const std::vector<Entry> entriesMade = {
      {".quorvane-cli.new-a1B2c3", File, true},        {".quorvane-cli.new-ZZZZZZ", File, true},
      {".quorvane-cli.new-held01", LockedFile, false},  // a replacement still running
      {".quorvane-cli.new-dir000", Directory, false},  {".quorvane-cli.new-link00", Link, false},
      {".quorvane-cli.new-abc", File, false},          {".quorvane-cli.new-abcdefg", File, false},
      {".quorvane-cli.new-abc.de", File, false},       {".quorvane-cli.new-abc-de", File, false},
      {"quorvane-cli.new-abcdef", File, false},        {".other.new-abcdef", File, false},
      {".quorvane-cli.tmp-abcdef", File, false},       {"quorvane-cli", File, false},
  };
  TempDir dir;
  std::vector<int> lockHolders;
  std::set<std::string> wantLeft;
  for (const Entry& e : entriesMade) {
    const fs::path path = dir.Path() / e.name;
    switch (e.kind) {
      case File:
        quorvane::testing::WriteFile(path, "x");
        break;
      case LockedFile:
        quorvane::testing::WriteFile(path, "x");
        // The lock lasts as long as this descriptor is open, so it is kept in lockHolders until
        // the sweep has run. Closing it here would make the file look abandoned.
        lockHolders.push_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(lockHolders.back(), LOCK_EX), 0);
        break;
      case Directory:
        fs::create_directory(path);
        break;
      case Link:
        // The relative link names the target file that the last entry creates, so at sweep time it
        // resolves to a regular file. It must still be kept, which shows that the link itself is
        // examined.
        fs::create_symlink("quorvane-cli", path);
        break;
    }
    if (!e.wantRemoved) wantLeft.insert(e.name);
  }

  // Takes the path of the program to be replaced, not the directory to be swept.
  RemoveStaleReplacements(dir.Path() / "quorvane-cli");

  EXPECT_EQ(entries(dir.Path()), wantLeft);
  for (const int fd : lockHolders) close(fd);
}

// Another start of the program clears stale files while a replacement is under way: the
// replacement's own file must survive until its rename.
TEST(SelfReplace, ARunningReplacementKeepsItsFreshFileFromTheStaleFileRemoval) {
  TempDir dir;
  const fs::path target = dir.Path() / "quorvane-cli";
  // 32 MiB (33,554,432 bytes) stretches the write, giving the sweeps below time to overlap with
  // it.
  const std::string bytes(32 << 20, 'n');
  // Only this flag is shared while both threads run. The error is written before the flag is set
  // and read after the join, so it needs no lock of its own.
  std::atomic<bool> done{false};
  common::Error err;
  std::thread replacer([&] {
    err = ReplaceFile(target, bytes);
    done = true;
  });
  int sweeps = 0;
  while (!done) {
    RemoveStaleReplacements(target);
    ++sweeps;
  }
  // The join has to come before the assertion, which returns on failure: destroying a thread that
  // is still joinable terminates the program.
  replacer.join();
  ASSERT_FALSE(err) << err.Message() << " after " << sweeps << " removals";
  EXPECT_EQ(quorvane::testing::ReadFile(target), bytes);
}

TEST(SelfReplace, FindsTheRunningProgramsFile) {
  auto [path, err] = ExecutablePath();
  ASSERT_FALSE(err) << err.Message();
  EXPECT_TRUE(path.is_absolute());
  // Ties the test to the name of the test binary; renaming that build target means changing this
  // string.
  EXPECT_EQ(path.filename(), "test_platform");
  EXPECT_TRUE(fs::is_regular_file(path));
}

}  // namespace
}  // namespace quorvane::platform::selfreplace
