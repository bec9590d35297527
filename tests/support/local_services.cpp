/*
 * Starts real programs and sockets for tests and learns from one of two signs when a program can
 * be used. A child's standard output is piped back: the bus daemon's first line is taken as its
 * address, and the fake resolver's must be "ready". For dnsmasq the sign is that port 53 can no
 * longer be bound. A program that does not come up shows as an empty address, a message or a false
 * ready flag, so callers check these before going on.
 */
#include "support/local_services.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/files.hpp"

namespace quorvane::testing {
namespace {

std::filesystem::path fakeResolvedPath() { return QV_FAKE_RESOLVED; }

const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Binding fails once somebody else holds address:53 over UDP. The address may be IPv6 with a zone.
bool udpPortTaken(const std::string& address) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), "53", &hints, &found) != 0) return false;
  const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Other errors do not count: an address this machine lacks cannot be bound either, yet nobody
  // holds it. When the bind succeeds, the close below gives the port back at once.
  const bool taken = bind(fd, found->ai_addr, found->ai_addrlen) != 0 && errno == EADDRINUSE;
  close(fd);
  freeaddrinfo(found);
  return taken;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // The copy made by dup2 lacks O_CLOEXEC and survives execvp; both original descriptors close
    // there.
    dup2(out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the destructors and output buffers the child inherited from the test.
    _exit(127);
  }
  // Once the parent's write end is gone, ReadLine sees end of file when the program exits.
  close(out[1]);
  stdout_ = out[0];
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_ >= 0) close(stdout_);
}

// Bytes after the line feed stay in buffered_ for the next call: after reading "ready\nmo" it
// returns "ready" and keeps "mo". The deadline is fixed at the start, so output arriving in pieces
// does not extend the wait. At end of file an unfinished last line is not returned.
std::optional<std::string> BackgroundProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const auto end = buffered_.find('\n'); end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{stdout_, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[512];
    const ssize_t n = read(stdout_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

PrivateSystemBus::PrivateSystemBus() {
  std::string config = kBusConfig;
  config.replace(config.find("@SOCKET@"), 8, (dir_.Path() / "bus").string());
  WriteFile(dir_.Path() / "bus.conf", config);
  daemon_.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + (dir_.Path() / "bus.conf").string(),
                                           "--print-address", "--nofork", "--nopidfile"});
  // Waits for the daemon to print its address; silence or an early exit leaves the address empty,
  // which StartFakeResolved reports.
  address_ = daemon_->ReadLine().value_or("");
  if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) previous_ = old;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSystemBus::~PrivateSystemBus() {
  // The resolver stops while its bus still runs. The daemon follows when the members are
  // destroyed, and dir_, declared first, goes last.
  resolved_.reset();
  if (previous_) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", previous_->c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

std::string PrivateSystemBus::StartFakeResolved(const std::vector<std::string>& args) {
  if (address_.empty()) return "dbus-daemon printed no address";
  const std::filesystem::path program = fakeResolvedPath();
  if (!std::filesystem::exists(program)) return "fake_resolved not built at " + program.string();
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The child inherits DBUS_SYSTEM_BUS_ADDRESS as the constructor set it. A second call stops the
  // earlier resolver first.
  resolved_.emplace(argv);
  return resolved_->ReadLine() == "ready" ? "" : "fake_resolved did not come up";
}

std::string UnusedBusAddress(const TempDir& dir) { return "unix:path=" + (dir.Path() / "no-bus").string(); }

DNSServer::DNSServer(const std::string& address, const std::vector<std::string>& options) {
  // The machine's own configuration, resolvers and hosts file are shut out, so the answers come
  // from `options`. The zone is cut from the listening address: "fe80::1%eth0" becomes "fe80::1".
  std::vector<std::string> argv{"dnsmasq",
                                "--keep-in-foreground",
                                "--conf-file=/dev/null",
                                "--no-resolv",
                                "--no-hosts",
                                "--local=/#/",
                                "--bind-interfaces",
                                "--listen-address=" + address.substr(0, address.find('%')),
                                "--port=53",
                                "--user=root",
                                "--group=root",
                                "--pid-file="};
  argv.insert(argv.end(), options.begin(), options.end());
  process_.emplace(argv);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Probes at least once, then every 20 ms for up to five seconds; ready_ keeps the last result.
  while (!(ready_ = udpPortTaken(address)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string PrivateLoopbackAddress(int slot) {
  // A process id takes at most 22 bits, leaving two for the slot in the 24 host bits of 127.0.0.0/8.
  const unsigned value = (static_cast<unsigned>(getpid()) & 0x3FFFFFu) << 2 | (static_cast<unsigned>(slot) & 3u);
  // Process 1000 with slot 1 gives 1000 * 4 + 1 = 4001, which is 15 * 256 + 161, so 127.0.15.161.
  return "127." + std::to_string(value >> 16 & 0xFF) + "." + std::to_string(value >> 8 & 0xFF) + "." +
         std::to_string(value & 0xFF);
}

SilentDNSServer::SilentDNSServer(const std::string& address) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(53);
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  // The bound socket lets queries queue unread, so a client runs into its timeout instead of a
  // refusal. If binding fails, -1 makes Ready() false.
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

SilentDNSServer::~SilentDNSServer() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace quorvane::testing
