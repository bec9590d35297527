#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sha256/sha256.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::selfupdater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kKills = 100;

// Starts the program with its output thrown away; gives its process id.
pid_t startQuietly(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program.filename().string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool exitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Puts the bytes at path in one step, as an executable.
void install(const fs::path& path, const std::string& bytes) {
  const fs::path staging = path.parent_path() / "staging";
  quorvane::testing::WriteFile(staging, bytes);
  fs::permissions(staging, fs::perms(0755));
  fs::rename(staging, path);
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The program replaces its own file from a loopback update server and is killed at a random
// moment from its start to a little past the time a whole update takes. Whatever the moment,
// its file must be the old or the new program whole, and the next start must run and leave
// nothing else beside it.
TEST(ApplyUpdate, KilledAtAnyMomentLeavesTheOldOrTheNewProgramRunnable) {
  const std::string oldProgram = quorvane::testing::ReadFile(QV_SELF_UPDATING_PROGRAM);
  ASSERT_FALSE(oldProgram.empty());
  // Bytes after the end of an ELF file change nothing in how it runs.
  const std::string newProgram = oldProgram + "\nnova versão\n";
  const std::string digest = platform::sha256::HexDigest(newProgram);
  quorvane::testing::HTTPServer server([&](httplib::Server& s) {
    s.Get("/download/quorvane-cli-linux-amd64", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(newProgram, "application/octet-stream");
    });
    s.Get("/download/quorvane-cli-linux-amd64.sha256",
          [&](const httplib::Request&, httplib::Response& res) { res.set_content(digest, "text/plain"); });
  });
  quorvane::testing::TempDir dir;
  const fs::path target = dir.Path() / "quorvane-cli";
  const std::set<std::string> onlyTheProgram = {"quorvane-cli"};

  // The middle one of a few whole updates bounds the kill moments: one slowed down by a
  // loaded machine would send most kills after the end.
  std::vector<std::chrono::steady_clock::duration> wholeRuns;
  for (int i = 0; i < 3; ++i) {
    install(target, oldProgram);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(exitedCleanly(waitFor(startQuietly(target, {server.URL()}))));
    wholeRuns.push_back(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(quorvane::testing::ReadFile(target), newProgram);
  }
  std::sort(wholeRuns.begin(), wholeRuns.end());
  const std::chrono::steady_clock::duration whole = wholeRuns[1];

  std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<std::int64_t> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole * 6 / 5).count());
  int killedPartWay = 0;
  int oldKept = 0;
  int newInPlace = 0;
  int temporaryLeft = 0;  // the kill came while the new program was being written
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    install(target, oldProgram);
    const pid_t updating = startQuietly(target, {server.URL()});
    ASSERT_GT(updating, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(updating, SIGKILL);
    const int status = waitFor(updating);
    if (WIFSIGNALED(status)) ++killedPartWay;

    const std::string left = quorvane::testing::ReadFile(target);
    ASSERT_TRUE(left == oldProgram || left == newProgram) << "a program of " << left.size() << " bytes";
    ++(left == oldProgram ? oldKept : newInPlace);
    if (entries(dir.Path()) != onlyTheProgram) ++temporaryLeft;
    ASSERT_TRUE(exitedCleanly(waitFor(startQuietly(target, {}))));
    ASSERT_EQ(entries(dir.Path()), onlyTheProgram);
  }
  RecordProperty("killed_part_way", killedPartWay);
  RecordProperty("old_program_kept", oldKept);
  RecordProperty("new_program_in_place", newInPlace);
  RecordProperty("temporary_file_left", temporaryLeft);
  std::printf(
      "%d kills: %d part-way; old program kept %d times, new program in place %d times; "
      "a temporary file left %d times, each removed by the next start\n",
      kKills, killedPartWay, oldKept, newInPlace, temporaryLeft);
  // Kills must have landed before and after the replacement, or the loop proved nothing.
  EXPECT_GT(oldKept, 0);
  EXPECT_GT(newInPlace, 0);
  EXPECT_GE(killedPartWay, kKills / 5);
}

}  // namespace
}  // namespace quorvane::selfupdater
