// A program the client runs never outlives it: not when the client is killed outright, whichever
// thread started the program, nor when it ends in order and ends its children first.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/exec/exec.hpp"
#include "support/processes.hpp"

namespace quorvane::platform::exec {
namespace {

using namespace std::chrono_literals;

enum class Starter { MainThread, WorkerThread };
enum class Ending {
  KilledOutright,  // SIGKILL: the client runs no code of its own
  InOrder,         // EndChildren, as the client does on SIGINT or SIGTERM, then it exits
};

// Exit statuses of the forked client that tell the test what it saw.
constexpr int kAsExpected = 0;
constexpr int kProgramNotKilled = 10;
constexpr int kLaterRunNotRefused = 11;
constexpr int kNoPrivilegeToDrop = 12;

// The client: runs the program from the chosen thread; told to end in order (a byte on its
// input), ends its children, checks what Run then says, and exits. Never returns.
[[noreturn]] void runClient(const std::vector<std::string>& program, Starter starter, bool unprivileged, int go) {
  if (unprivileged && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kNoPrivilegeToDrop);
  common::Result<Output> result;
  if (starter == Starter::MainThread) {
    result = exec::Run({program});
    _exit(kAsExpected);  // only a killed client gets here too late to matter
  }
  std::jthread worker([&] { result = exec::Run({program}); });
  char byte = 0;
  if (read(go, &byte, 1) != 1) _exit(kAsExpected);
  EndChildren();
  worker.join();
  if (result.Err.Message() != "signal: killed") _exit(kProgramNotKilled);
  if (!exec::Run({{"true"}}).Err.Is(common::ErrorKind::Cancelled)) _exit(kLaterRunNotRefused);
  _exit(kAsExpected);
}

TEST(ExecChildDeath, TheProgramEndsWithTheClient) {
  struct Case {
    std::string name;
    std::vector<std::string> program;
    Starter starter;
    Ending ending;
    bool unprivileged = false;  // the client runs as nobody
  };
  const std::vector<Case> cases = {
      {"killed, program started by the main thread", {"sleep", "100"}, Starter::MainThread, Ending::KilledOutright},
      // The parent-death signal follows the thread that forked; Run's thread outlives its program.
      {"killed, program started by a worker thread", {"sleep", "100"}, Starter::WorkerThread, Ending::KilledOutright},
      {"ending in order", {"sleep", "100"}, Starter::WorkerThread, Ending::InOrder},
      // For a user, ping gains its raw-socket capability as it starts, which clears the parent-death
      // signal: the client's own ending reaches it, and so does the broken pipe of its output once
      // the client is gone, at the next line it prints.
      {"ending in order, a program that gains a capability",
       {"ping", "-c", "100", "-i", "0.4", "127.0.0.1"},
       Starter::WorkerThread,
       Ending::InOrder,
       true},
      {"killed, a program that gains a capability",
       {"ping", "-c", "100", "-i", "0.4", "127.0.0.1"},
       Starter::WorkerThread,
       Ending::KilledOutright,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivileged && geteuid() != 0) {
      std::cout << "skipped (needs root to become nobody): " << c.name << "\n";
      continue;
    }
    int goPipe[2];
    ASSERT_EQ(pipe(goPipe), 0);
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
      close(goPipe[1]);
      runClient(c.program, c.starter, c.unprivileged, goPipe[0]);
    }
    close(goPipe[0]);

    const std::vector<pid_t> programs = testing::WaitForChildren(client, c.program[0], 1, 5s);
    ASSERT_EQ(programs.size(), 1u);
    std::vector<testing::ProcessWatch> watches;
    watches.emplace_back(programs[0]);
    ASSERT_TRUE(watches[0].Watching());

    const auto ended = std::chrono::steady_clock::now();
    if (c.ending == Ending::KilledOutright) {
      kill(client, SIGKILL);
    } else {
      ASSERT_EQ(write(goPipe[1], "x", 1), 1);
    }
    const auto death = testing::TimeUntilAllEnd(watches, ended, 3s);
    if (!death) kill(programs[0], SIGKILL);  // a failed case leaves nothing behind either
    int status = 0;
    waitpid(client, &status, 0);
    close(goPipe[1]);

    EXPECT_TRUE(death.has_value()) << "the program outlived its client";
    if (death) {
      std::cout << c.name << ": program gone " << std::chrono::duration<double, std::milli>(*death).count()
                << " ms after the client's end\n";
    }
    if (c.ending == Ending::KilledOutright) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), kAsExpected);
    }
  }
}

}  // namespace
}  // namespace quorvane::platform::exec
