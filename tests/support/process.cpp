/*
 * Runs one program to its end with its three standard streams on pipes. A single poll loop feeds
 * the input and gathers both outputs until each output reaches end of file or the time runs out;
 * then the child is reaped. A descriptor set to -1 counts as closed throughout: poll ignores it
 * and closePipe skips it.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace quorvane::testing {
namespace {

void closePipe(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
    fds[i] = -1;
  }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the child from holding its own copy of in[1], which would stop its input from
  // ever ending.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.WorkingDir.empty() && chdir(options.WorkingDir.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.Environment) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search: argv[0] must be a path, and a relative one is resolved after the chdir
    // above. A failed start shows as exit status 127, a failed chdir as 126.
    execve(args[0], args.data(), environ);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in[0] = out[1] = err[1] = -1;

  ProcessResult result;
  std::size_t written = 0;
  // Writing to a program that closed its input then fails with an error instead of killing the
  // test.
  signal(SIGPIPE, SIG_IGN);
  const auto deadline = std::chrono::steady_clock::now() + options.Timeout;
  bool timedOut = false;
  while (out[0] >= 0 || err[0] >= 0) {
    // Empty input is closed on the first pass, so the program reads end of file at once.
    if (in[1] >= 0 && written == options.Stdin.size()) {
      close(in[1]);
      in[1] = -1;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    // An interrupted poll starts over with the remaining time computed afresh.
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP may come without POLLIN; the read then returns 0 and the pipe is closed.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.Stdout : result.Stderr).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t n = write(in[1], options.Stdin.data() + written, options.Stdin.size() - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else {
        // Counting the rest as written makes the next pass close the pipe.
        written = options.Stdin.size();  // the program stopped reading
      }
    }
  }
  if (timedOut) kill(pid, SIGKILL);
  closePipe(in);
  closePipe(out);
  closePipe(err);
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitStatus = (!timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quorvane::testing
