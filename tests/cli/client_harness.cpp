#include "client_harness.hpp"

#include <net/if.h>

#include <algorithm>

#include "support/http_server.hpp"

namespace quorvane::cli::testing {

platform::exec::Output ClientHarness::Run(const std::vector<std::string>& args, const Environment& extra,
                                          const std::string& stdinText, const std::string& binary) const {
  return platform::exec::Run(Command(args, extra, stdinText, binary)).Value;
}

platform::exec::Command ClientHarness::Command(const std::vector<std::string>& args, const Environment& extra,
                                               const std::string& stdinText, const std::string& binary) const {
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
  platform::exec::Command options;
  // A whole diagnosis takes about 95 s, most of it the deep inspection's pauses; the rest is room
  // for a machine busy with other runs.
  options.Timeout = std::chrono::minutes(3);
  options.WorkingDir = dir_.Path();
  options.Stdin = stdinText;
  options.Environment = {
      {"STATUS_PAGE_API_URL", Company.StatusPageURL()},
      {"QUORVANE_SERVER_API", Company.URL()},
      {"QUORVANE_PUBLIC_URL", nowhere},
      {"QUORVANE_ESTADUAL_URL", nowhere},
      {"QUORVANE_SERVER_URL", std::nullopt},
      {"QUORVANE_API_KEY", "chave-de-teste"},
  };
  for (const auto& [name, value] : extra) options.Environment[name] = value;
  options.Argv = {binary};
  options.Argv.insert(options.Argv.end(), args.begin(), args.end());
  return options;
}

std::vector<std::filesystem::path> ClientHarness::Files() const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

bool IsolatedFromNetwork() {
  // Asked of the kernel for this process's namespace (/sys may show another one's).
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  bool onlyLoopback = true;
  for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i)
    onlyLoopback = onlyLoopback && std::string(i->if_name) == "lo";
  if_freenameindex(interfaces);
  return onlyLoopback;
}

}  // namespace quorvane::cli::testing
