#include "client_harness.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/http_server.hpp"

namespace quorvane::cli::testing {

quorvane::testing::ProcessResult ClientHarness::Run(const std::vector<std::string>& args, const Environment& extra,
                                                    const std::string& stdinText, const std::string& binary) const {
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());
  quorvane::testing::ProcessOptions options;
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
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), args.begin(), args.end());
  return quorvane::testing::RunProcess(argv, options);
}

std::vector<std::filesystem::path> ClientHarness::Files() const {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace quorvane::cli::testing
