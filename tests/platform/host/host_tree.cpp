/*
 * Lays out a temporary tree of system files for code that reads them below a chosen root, and
 * changes one file under a running reader. Every edit resolves its path against Root(), and
 * AddProcess goes through Write, which makes missing directories. SuccessiveContents pairs an
 * inotify descriptor with a thread that swaps in the next content when a reader closes the file.
 */
#include "platform/host/host_tree.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <sstream>

#include "support/files.hpp"

namespace quorvane::platform::host::testing {

namespace fs = std::filesystem;

HostTree::HostTree(const std::string& fixture) {
  if (fixture.empty()) return;
  fs::copy(fs::path(QV_FIXTURES_DIR) / "sysmetrics" / fixture, Root(), fs::copy_options::recursive);
}

void HostTree::Write(const std::string& relative, const std::string& bytes) const {
  fs::create_directories((Root() / relative).parent_path());
  quorvane::testing::WriteFile(Root() / relative, bytes);
}

void HostTree::Remove(const std::string& relative) const { fs::remove_all(Root() / relative); }

void HostTree::AddProcess(const Process& process) const {
  const std::string dir = "proc/" + std::to_string(process.Pid) + "/";
  // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
  // utime stime cutime cstime priority nice threads itrealvalue starttime ...
  std::ostringstream stat;
  // All CPU time goes into utime and stime stays 0, so their sum is CPUTicks. The resident page
  // count is a fixed 10 and does not follow RssKiB, which reaches status alone.
  stat << process.Pid << " (" << process.Name << ") S 1 1 1 0 -1 4194560 0 0 0 0 " << process.CPUTicks
       << " 0 0 0 20 0 1 0 " << process.StartTicks << " 1000 10 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0\n";
  Write(dir + "stat", stat.str());
  Write(dir + "status", "Name:\t" + process.Name + "\nState:\tS (sleeping)\nPid:\t" + std::to_string(process.Pid) +
                            "\nVmRSS:\t" + std::to_string(process.RssKiB) + " kB\nThreads:\t1\n");
  // The terminator is built as a one-character string because appending the literal "\0" would add
  // nothing.
  Write(dir + "cmdline", process.CommandLine + std::string(1, '\0'));
}

void HostTree::RemoveProcesses() const {
  for (const fs::directory_entry& entry : fs::directory_iterator(Root() / "proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos) fs::remove_all(entry.path());
  }
}

namespace {

// Replaces the whole file at once, so that a reader sees either the old or the new content.
void replaceFile(const fs::path& path, const std::string& content) {
  const fs::path next = path.string() + ".next";
  quorvane::testing::WriteFile(next, content);
  fs::rename(next, path);
}

}  // namespace

SuccessiveContents::SuccessiveContents(const fs::path& path, std::vector<std::string> contents) {
  replaceFile(path, contents.at(0));
  watch_ = inotify_init1(IN_CLOEXEC);
  // The directory is watched, not the file: each rename puts a new inode under the name, and a
  // watch on the old one would go quiet. Closes of files open for writing are not reported, so a
  // replacement does not set off the next one.
  if (watch_ < 0 || inotify_add_watch(watch_, path.parent_path().c_str(), IN_CLOSE_NOWRITE) < 0) {
    ADD_FAILURE() << "inotify on " << path.parent_path();
    return;
  }
  writer_ = std::jthread([this, path, contents = std::move(contents)](std::stop_token stop) {
    std::size_t given = 1;
    alignas(inotify_event) char buffer[4096];
    while (given < contents.size() && !stop.stop_requested()) {
      pollfd ready{watch_, POLLIN, 0};
      // The 50 ms limit lets the loop notice a stop request when nobody reads the file.
      if (poll(&ready, 1, 50) <= 0) continue;
      ssize_t length = read(watch_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length && given < contents.size();) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && path.filename() == event->name) replaceFile(path, contents[given++]);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  });
}

SuccessiveContents::~SuccessiveContents() {
  if (writer_.joinable()) {
    writer_.request_stop();
    // The thread polls watch_, so it must have ended before the descriptor is closed.
    writer_.join();
  }
  if (watch_ >= 0) close(watch_);
}

}  // namespace quorvane::platform::host::testing
