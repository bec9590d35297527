// SIGINT, SIGTERM or SIGHUP sent to the client's process alone (a supervisor, an IDE's stop
// button, kill PID) end it at once and leave nothing behind: no child program, no temporary file,
// no spinner on the terminal's line; the process ends by the signal, as a shell expects.

#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/interruption.hpp"
#include "client_harness.hpp"
#include "common/temporary_names.hpp"
#include "platform/exec/exec.hpp"
#include "support/processes.hpp"
#include "support/terminal_screen.hpp"

extern char** environ;

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

double millis(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// A process forked from this one that runs as the client does while it works: the handler in
// place, a report being saved under its temporary name, a program running. It never returns.
[[noreturn]] void workLikeTheClient(const fs::path& dir, int ready) {
  const InterruptionHandler interruption;
  std::string temporary = (dir / ".report-x.json.tmp-XXXXXX").string();
  const common::UniqueFd file = common::CreateTemporaryFile(temporary);
  if (!file || write(file.Get(), "{", 1) != 1) _exit(3);
  // The program only has to be running when the signal comes; how it ends is not looked at.
  std::jthread program([] { (void)platform::exec::Run({{"sleep", "100"}}); });
  if (write(ready, "x", 1) != 1) _exit(4);
  while (true) std::this_thread::sleep_for(1h);
}

TEST(Interruption, EndsTheChildrenAndRemovesTemporaryFiles) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const quorvane::testing::TempDir dir;
    int readyPipe[2];
    ASSERT_EQ(pipe(readyPipe), 0);
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
      close(readyPipe[0]);
      workLikeTheClient(dir.Path(), readyPipe[1]);
    }
    close(readyPipe[1]);
    char byte = 0;
    const bool ready = read(readyPipe[0], &byte, 1) == 1;
    close(readyPipe[0]);
    const std::vector<pid_t> programs = quorvane::testing::WaitForChildren(client, "sleep", 1, 5s);
    std::vector<quorvane::testing::ProcessWatch> watches;
    for (const pid_t pid : programs) watches.emplace_back(pid);
    const bool saving = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()) == 1;

    const auto sent = std::chrono::steady_clock::now();
    kill(client, signal);
    int status = 0;
    waitpid(client, &status, 0);
    const auto exited = std::chrono::steady_clock::now() - sent;
    const auto death = quorvane::testing::TimeUntilAllEnd(watches, sent, 3s);

    ASSERT_TRUE(ready);
    ASSERT_EQ(programs.size(), 1u);
    ASSERT_TRUE(saving);
    EXPECT_TRUE(endedBy(status, signal)) << status;
    EXPECT_LT(exited, 2s);
    EXPECT_TRUE(death.has_value()) << "the program outlived the client";
    EXPECT_TRUE(fs::is_empty(dir.Path())) << "a temporary file remains";
  }
}

// The client on a terminal of its own, as a user runs it, with everything it prints; as another
// user when one is given.
class ClientOnTerminal {
 public:
  ClientOnTerminal(const platform::exec::Command& command, std::optional<uid_t> user) {
    std::vector<std::string> environment = withChanges(command.Environment);
    std::vector<char*> envp = pointers(environment);
    std::vector<std::string> argv = command.Argv;
    std::vector<char*> args = pointers(argv);
    int terminal = -1;
    int follower = -1;
    if (openpty(&terminal, &follower, nullptr, nullptr, nullptr) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // A session of its own without a controlling terminal: the kernel's hang-up at the end of a
      // session leader would otherwise end the client's children for it.
      setsid();
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(follower, fd);
      if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0)) _exit(125);
      if (chdir(command.WorkingDir.c_str()) != 0) _exit(126);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(follower);
    terminal_ = terminal;
    reader_ = std::jthread([this] { readAll(); });
  }
  ~ClientOnTerminal() {
    if (status_ < 0 && pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (reader_.joinable()) reader_.join();
    if (terminal_ >= 0) close(terminal_);
  }
  ClientOnTerminal(const ClientOnTerminal&) = delete;
  ClientOnTerminal& operator=(const ClientOnTerminal&) = delete;

  pid_t Pid() const { return pid_; }
  int Wait() {
    waitpid(pid_, &status_, 0);
    return status_;
  }
  // What the terminal has shown so far.
  std::string Shown() {
    const std::lock_guard lock(mutex_);
    return shown_;
  }
  // Everything, once the client has ended and the terminal has closed.
  std::string AllShown() {
    if (reader_.joinable()) reader_.join();
    return Shown();
  }

 private:
  static std::vector<std::string> withChanges(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const std::size_t eq = text.find('=');
      if (eq != std::string::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
      if (value) {
        variables[name] = *value;
      } else {
        variables.erase(name);
      }
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
    return texts;
  }
  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  }
  void readAll() {
    char buffer[4096];
    ssize_t n = 0;
    // Once every holder of the terminal's other side has gone, reading fails (EIO).
    while ((n = read(terminal_, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      const std::lock_guard lock(mutex_);
      if (n > 0) shown_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  int status_ = -1;
  std::mutex mutex_;
  std::string shown_;
  std::jthread reader_;
};

// What the terminal's last line shows, its trailing blanks left out: each carriage return goes
// back to its first column, and what follows overwrites what was there.
std::string lastLineAsShown(const std::string& output) {
  const std::size_t newline = output.rfind('\n');
  quorvane::testing::TerminalScreen screen(4096);  // a pty of no size wraps nothing
  screen.Write(newline == std::string::npos ? output : output.substr(newline + 1));
  const std::vector<std::string> rows = screen.Rows();
  return rows.empty() ? "" : rows.back();
}

// The pings of the diagnosis, which the wrapper below points at loopback: 100 packets each.
std::vector<pid_t> longPings(pid_t client, const std::string& realPing) {
  std::vector<pid_t> found;
  for (const pid_t pid : quorvane::testing::ChildrenNamed(client, "ping")) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) != realPing) continue;
    const std::string cmdline = quorvane::testing::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string hundredPackets = std::string("-c") + '\0' + "100" + '\0';
    if (cmdline.find(hundredPackets) != std::string::npos) found.push_back(pid);
  }
  return found;
}

// While it lives, orphans of the processes this one starts become its children: a ping that
// outlives the client can be waited for, and its end read.
class OrphansComeHere {
 public:
  OrphansComeHere() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~OrphansComeHere() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  OrphansComeHere(const OrphansComeHere&) = delete;
  OrphansComeHere& operator=(const OrphansComeHere&) = delete;
};

// Run by a user, as in the field: there ping gains its raw-socket capability as it starts, which
// clears the parent-death signal, so that only the client's own ending can end it at once (a
// ping left behind dies of its broken output pipe at its next reply at best).
TEST(Interruption, TheRealClientLeavesNoPingAndACleanLine) {
  if (!testing::IsolatedFromNetwork()) GTEST_SKIP() << "a network diagnosis needs a namespace with only loopback";
  const std::optional<std::string> realPing = platform::exec::LookPath("ping");
  if (!realPing) GTEST_SKIP() << "no ping here";
  const std::optional<uid_t> user = geteuid() == 0 ? std::optional<uid_t>(65534) : std::nullopt;  // nobody
  const quorvane::testing::TempDir bin;
  // The real ping, sent to loopback whatever target the diagnosis names.
  quorvane::testing::WriteFile(bin.Path() / "ping", "#!/bin/bash\nexec " + *realPing + " \"${@:1:$#-1}\" 127.0.0.1\n");
  fs::permissions(bin.Path() / "ping", fs::perms(0755));
  fs::permissions(bin.Path(), fs::perms(0755));
  const std::string path = bin.Path().string() + ":" + std::getenv("PATH");
  const OrphansComeHere orphans;

  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const testing::ClientHarness harness;
    fs::permissions(harness.Dir(), fs::perms::all);
    ClientOnTerminal client(harness.Command({"--steps=2", "--no-wait"}, {{"PATH", path}}), user);
    ASSERT_GT(client.Pid(), 0);
    // Every target's ping, once their number has held for half a second.
    std::vector<pid_t> pings;
    const auto started = std::chrono::steady_clock::now();
    auto steadySince = started;
    while (std::chrono::steady_clock::now() - started < 30s) {
      const std::vector<pid_t> now = longPings(client.Pid(), *realPing);
      if (now.size() != pings.size()) steadySince = std::chrono::steady_clock::now();
      pings = now;
      if (!pings.empty() && std::chrono::steady_clock::now() - steadySince > 500ms) break;
      std::this_thread::sleep_for(50ms);
    }
    std::vector<quorvane::testing::ProcessWatch> watches;
    for (const pid_t pid : pings) watches.emplace_back(pid);
    const std::string before = client.Shown();

    const auto sent = std::chrono::steady_clock::now();
    kill(client.Pid(), signal);
    const int status = client.Wait();
    const auto exited = std::chrono::steady_clock::now() - sent;
    const auto death = quorvane::testing::TimeUntilAllEnd(watches, sent, 3s);
    const std::string shown = client.AllShown();
    for (const pid_t pid : pings) {
      if (!death) kill(pid, SIGKILL);  // a failed case leaves nothing behind either
      // A ping the client reaped died before it; one it left became ours.
      int pingStatus = 0;
      if (waitpid(pid, &pingStatus, death ? WNOHANG : 0) == pid) {
        EXPECT_TRUE(death && endedBy(pingStatus, SIGKILL)) << "a ping left to end by itself: " << pingStatus;
      }
    }

    ASSERT_FALSE(pings.empty()) << shown;
    EXPECT_NE(before.find("Executando Diagnóstico de Rede Abrangente --- |"), std::string::npos)
        << "no spinner on the line: " << before;
    EXPECT_TRUE(endedBy(status, signal)) << status << "\n" << shown;
    EXPECT_LT(exited, 2s);
    ASSERT_TRUE(death.has_value()) << pings.size() << " pings outlived the client";
    EXPECT_EQ(lastLineAsShown(shown), "") << "the terminal's line still shows: " << lastLineAsShown(shown);
    EXPECT_TRUE(harness.Files().empty());
    std::cout << strsignal(signal) << (user ? " (as nobody)" : "") << ": client ended " << millis(exited)
              << " ms after the signal, its " << pings.size() << " pings were gone " << millis(*death)
              << " ms after the signal\n";
  }
}

}  // namespace
}  // namespace quorvane::cli
