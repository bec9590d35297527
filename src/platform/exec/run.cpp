#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "common/errorf.hpp"
#include "common/file.hpp"
#include "common/format.hpp"
#include "common/text.hpp"
#include "platform/exec/exec.hpp"

extern char** environ;

namespace quorvane::platform::exec {
namespace {

// Writes to the child's input without letting a SIGPIPE reach the process, whose other parts
// keep the default action: the signal is blocked in this thread (a broken pipe signals the
// writing thread) and one raised by this write is taken off again before the mask returns. The
// kernel raises it even for a write that got some bytes through before the reader left.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const auto sigpipePending = [] {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
  };
  const bool alreadyPending = sigpipePending();
  const ssize_t n = write(fd, data, size);
  const int writeErrno = errno;
  if (!alreadyPending && sigpipePending()) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = writeErrno;
  return n;
}

// A pipe whose ends close themselves; -1 stands for a closed end.
struct Pipe {
  common::UniqueFd ends[2];

  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    ends[0] = common::UniqueFd(fds[0]);
    ends[1] = common::UniqueFd(fds[1]);
    return true;
  }
  int end(int which) const { return ends[which].Get(); }
  void closeEnd(int which) { ends[which].Close(); }
};

// The programs Run has started and not yet reaped, for EndChildren. A pid stays here until its
// program has exited and is still unreaped, so that it never names another process when killed.
struct LiveChildren {
  std::mutex Lock;
  std::set<pid_t> Pids;
  bool Ending = false;
};

LiveChildren& liveChildren() {
  static LiveChildren children;
  return children;
}

common::Error systemError(const std::string& what) { return common::Errorf("%s: %s", what, std::strerror(errno)); }

// The inherited environment with the command's changes, as "NAME=value" texts.
std::vector<std::string> childEnvironment(const Command& command) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    const std::size_t eq = text.find('=');
    if (eq != std::string_view::npos) variables[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
  }
  for (const auto& [name, value] : command.Environment) {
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

std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (const std::string& text : texts) list.push_back(const_cast<char*>(text.c_str()));
  list.push_back(nullptr);
  return list;
}

// In the child, where only async-signal-safe calls are allowed: tie its life to the client's,
// wire the pipes, change directory and exec with what the parent prepared.
[[noreturn]] void startChild(pid_t parent, const char* program, char** argv, char** envp, const char* workingDir,
                             Pipe& in, Pipe& out, Pipe& err) {
  // The signal fires when the thread that forked ends; that thread waits in Run until the program
  // has exited, so only the end of the whole client fires it. A client that ended before the
  // signal was set has handed the child to another parent already.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  // The program starts with no signal blocked, whatever the client blocks for itself (the
  // signals it waits for on a thread of its own).
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  dup2(in.end(0), STDIN_FILENO);
  dup2(out.end(1), STDOUT_FILENO);
  dup2(err.end(1), STDERR_FILENO);
  signal(SIGPIPE, SIG_DFL);
  if (workingDir != nullptr && chdir(workingDir) != 0) _exit(127);
  execve(program, argv, envp);
  _exit(127);
}

// Feeds standard input and drains both outputs until the program closes them, or the
// deadline passes. Returns false on timeout.
bool exchange(const Command& command, Pipe& in, Pipe& out, Pipe& err, Output& output) {
  const bool limited = command.Timeout > std::chrono::nanoseconds::zero();
  const auto deadline = std::chrono::steady_clock::now() + command.Timeout;
  std::size_t written = 0;
  while (out.end(0) >= 0 || err.end(0) >= 0) {
    if (in.end(1) >= 0 && written == command.Stdin.size()) in.closeEnd(1);
    int wait = -1;
    if (limited) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    std::array<pollfd, 3> fds{{{out.end(0), POLLIN, 0}, {err.end(0), POLLIN, 0}, {in.end(1), POLLOUT, 0}}};
    if (poll(fds.data(), fds.size(), wait) < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    char buffer[65536];
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? output.Stdout : output.Stderr).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out : err).closeEnd(0);
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = writeWithoutSigpipe(fds[2].fd, command.Stdin.data() + written, command.Stdin.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (errno != EINTR) {
        written = command.Stdin.size();  // the program stopped reading
      }
    }
  }
  return true;
}

}  // namespace

common::Result<Output> Run(const Command& command) {
  common::Result<Output> result;
  if (command.Argv.empty()) {
    result.Err = common::Error("exec: nenhum comando");
    return result;
  }
  const std::optional<std::string> program = LookPath(command.Argv[0]);
  if (!program) {
    result.Err = common::Errorf(common::ErrorKind::NotFound, "exec: %s: executable file not found in $PATH",
                                common::Quote(command.Argv[0]));
    return result;
  }
  Pipe in, out, err;
  if (!in.Open() || !out.Open() || !err.Open()) {
    result.Err = systemError("pipe");
    return result;
  }
  const std::vector<std::string> environment = childEnvironment(command);
  std::vector<char*> argv = pointers(command.Argv);
  std::vector<char*> envp = pointers(environment);
  const char* workingDir = command.WorkingDir.empty() ? nullptr : command.WorkingDir.c_str();
  const pid_t parent = getpid();
  LiveChildren& children = liveChildren();
  pid_t pid = -1;
  {
    // Forked and recorded under the lock, so that EndChildren never falls between the two.
    const std::lock_guard lock(children.Lock);
    if (children.Ending) {
      result.Err = common::Error("exec: o cliente está sendo encerrado", common::ErrorKind::Cancelled);
      return result;
    }
    pid = fork();
    if (pid == 0) startChild(parent, program->c_str(), argv.data(), envp.data(), workingDir, in, out, err);
    if (pid > 0) children.Pids.insert(pid);
  }
  if (pid < 0) {
    result.Err = systemError("fork");
    return result;
  }
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);

  const bool finished = exchange(command, in, out, err, result.Value);
  if (!finished) kill(pid, SIGKILL);
  siginfo_t exited{};
  while (waitid(P_PID, static_cast<id_t>(pid), &exited, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    const std::lock_guard lock(children.Lock);
    children.Pids.erase(pid);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.Value.ExitStatus = WEXITSTATUS(status);
    if (result.Value.ExitStatus != 0) result.Err = common::Errorf("exit status %d", result.Value.ExitStatus);
  } else if (WIFSIGNALED(status)) {
    // Killed for running past its limit, the program timed out whatever the signal says.
    result.Err = common::Errorf(finished ? common::ErrorKind::Failure : common::ErrorKind::Timeout, "signal: %s",
                                common::ToLower(strsignal(WTERMSIG(status))));
  }
  return result;
}

void EndChildren() {
  LiveChildren& children = liveChildren();
  const std::lock_guard lock(children.Lock);
  children.Ending = true;
  for (const pid_t pid : children.Pids) kill(pid, SIGKILL);
}

}  // namespace quorvane::platform::exec
