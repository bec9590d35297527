#pragma once

// Real daemons for tests, each on this machine only: a private D-Bus bus with the fake
// systemd-resolved, and dnsmasq on a loopback address.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvane::testing {

// A program running in the background, stopped (SIGTERM, then waited for) on destruction.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::vector<std::string>& argv);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // The next line the program writes to its standard output, without the line feed; nullopt when
  // none comes within the limit.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(5));

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::string buffered_;
};

// A private dbus-daemon on a unix socket in a temporary directory; while it lives,
// DBUS_SYSTEM_BUS_ADDRESS points at it (the previous value comes back afterwards).
class PrivateSystemBus {
 public:
  PrivateSystemBus();
  ~PrivateSystemBus();
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  const std::string& Address() const { return address_; }
  // Starts tools/fake_resolved on this bus with the given arguments and waits until it owns its name.
  // Empty string when it started; otherwise what went wrong.
  std::string StartFakeResolved(const std::vector<std::string>& args);

 private:
  TempDir dir_;
  std::optional<BackgroundProcess> daemon_;
  std::optional<BackgroundProcess> resolved_;
  std::string address_;
  std::optional<std::string> previous_;
};

// A bus address where no bus listens.
std::string UnusedBusAddress(const TempDir& dir);

// A loopback address of this process alone (127.0.0.0/8 all reaches lo), so that tests running in
// parallel never fight over port 53 of the same address. `slot` (0 to 3) tells a process's addresses apart.
std::string PrivateLoopbackAddress(int slot);

// dnsmasq answering on UDP port 53 of one local address (IPv6 ones may carry a zone) with the given options added;
// every name it is not told about is answered "no such domain". Needs root.
class DNSServer {
 public:
  DNSServer(const std::string& address, const std::vector<std::string>& options);
  bool Ready() const { return ready_; }

 private:
  std::optional<BackgroundProcess> process_;
  bool ready_ = false;
};

// A UDP socket bound to port 53 of a loopback address that reads nothing and answers nothing.
class SilentDNSServer {
 public:
  explicit SilentDNSServer(const std::string& address);
  ~SilentDNSServer();
  SilentDNSServer(const SilentDNSServer&) = delete;
  SilentDNSServer& operator=(const SilentDNSServer&) = delete;
  bool Ready() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace quorvane::testing
