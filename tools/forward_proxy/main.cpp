// The proxy of a network where nothing else reaches out: the tests' forward proxy (CONNECT for
// https, absolute-URI GET for http) on a fixed address, reaching the addresses of its namespace's
// loopback interface, where the sandbox's world plays every outside party.
//
//   forward_proxy --listen=ADDRESS:PORT [--hosts=FILE]
//
// FILE holds "ADDRESS NAME..." lines, as a hosts file or dnsmasq's addn-hosts: the names it
// resolves, the first address of a name winning; it asks no resolver. Runs until SIGTERM or
// SIGINT, then prints the request lines it received, one a line, and ends.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.hpp"
#include "support/forward_proxy.hpp"

namespace {

using quorvane::testing::ProxySettings;

constexpr std::size_t kMaxHostsFileBytes = 1 << 20;

// Room for a short speed test through it at the sandbox's link rate, and an end to anything stuck.
constexpr quorvane::testing::ProxyLimits kLimits{
    .Connection = std::chrono::seconds(60), .Bytes = std::size_t{256} << 20, .Connections = 64};

bool readHosts(const std::string& path, std::map<std::string, std::string>& hosts) {
  const auto [text, err] = quorvane::common::ReadWholeFile(path, kMaxHostsFileBytes);
  if (err) {
    std::fprintf(stderr, "forward_proxy: tabela de nomes: %s\n", err.Message().c_str());
    return false;
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string address;
    if (!(fields >> address)) continue;
    for (std::string name; fields >> name;) hosts.emplace(name, address);
  }
  return true;
}

bool parseListen(std::string_view value, ProxySettings& settings) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return false;
  settings.ListenAddress = std::string(value.substr(0, colon));
  try {
    std::size_t used = 0;
    const std::string port(value.substr(colon + 1));
    settings.ListenPort = std::stoi(port, &used);
    return used == port.size() && settings.ListenPort > 0 && settings.ListenPort < 65536;
  } catch (const std::exception&) {
    return false;
  }
}

int usage() {
  std::fprintf(stderr, "uso: forward_proxy --listen=ENDEREÇO:PORTA [--hosts=ARQUIVO]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ProxySettings settings{.Limits = kLimits};
  bool listenGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--listen=")) {
      if (!parseListen(arg.substr(9), settings)) return usage();
      listenGiven = true;
    } else if (arg.starts_with("--hosts=")) {
      if (!readHosts(std::string(arg.substr(8)), settings.Hosts)) return 1;
    } else {
      return usage();
    }
  }
  if (!listenGiven) return usage();

  // Blocked before the proxy's threads start, so that they inherit the mask and only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::vector<std::string> requestLines;
  {
    const quorvane::testing::ForwardProxy proxy(settings);
    if (proxy.Port() == 0) {
      std::fprintf(stderr, "forward_proxy: não foi possível escutar em %s:%d\n", settings.ListenAddress.c_str(),
                   settings.ListenPort);
      return 1;
    }
    int received = 0;
    sigwait(&stopSignals, &received);
    requestLines = proxy.RequestLines();
  }
  for (const std::string& line : requestLines) std::printf("%s\n", line.c_str());
  return 0;
}
