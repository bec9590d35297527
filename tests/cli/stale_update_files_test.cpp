// What an update killed part-way leaves beside the client is gone after its next start.

#include <gtest/gtest.h>

#include <filesystem>

#include "client_harness.hpp"

namespace quorvane::cli {
namespace {

TEST(StaleUpdateFiles, EveryStartRemovesWhatAKilledUpdateLeftAndNothingElse) {
  testing::ClientHarness client;
  const std::filesystem::path copy = client.Dir() / "quorvane-cli";
  std::filesystem::copy_file(QV_CLI_BINARY, copy);
  const std::filesystem::path stale = client.Dir() / ".quorvane-cli.new-Ab12Cd";
  testing::WriteFile(stale, "metade de um programa");
  const std::vector<std::filesystem::path> kept = {client.Dir() / ".quorvane-cli.new-Ab12",
                                                   client.Dir() / ".outro.new-Ab12Cd", client.Dir() / "report-1.json"};
  for (const auto& path : kept) testing::WriteFile(path, "{}");

  const auto result = client.Run({"--help"}, {}, "", copy.string());

  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_FALSE(std::filesystem::exists(stale));
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace
}  // namespace quorvane::cli
