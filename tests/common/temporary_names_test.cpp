#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/temporary_names.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::common {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The removal at the end takes what is still under a temporary name, and only that: a file a
// rename has put in place stays, and so does any file the process did not make that way. Runs in
// a process of its own, since the removal ends the making of temporary files for good.
TEST(TemporaryFiles, TheEndRemovesWhatIsStillTemporaryAndNothingElse) {
  const quorvane::testing::TempDir dir;
  const fs::path d = dir.Path();
  quorvane::testing::WriteFile(d / ".alheio.tmp-AbC123", "de outro processo");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto make = [&d](const std::string& name) {
      std::string path = (d / (name + ".tmp-XXXXXX")).string();
      if (!CreateTemporaryFile(path)) _exit(2);
      return path;
    };
    const std::string leftOver = make(".salvando");
    const std::string placed = make(".salvo");
    if (RenameTemporaryFile(placed, (d / "report.json").string()) != 0) _exit(3);
    RemoveTemporaryFile(make(".desistido"));
    if (!fs::exists(leftOver)) _exit(4);
    RemoveTemporaryFiles();
    std::string late = (d / ".tarde.tmp-XXXXXX").string();
    const bool refused = !CreateTemporaryFile(late) && errno == ECANCELED;
    _exit(refused ? 0 : 5);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(namesIn(d), (std::set<std::string>{".alheio.tmp-AbC123", "report.json"}));
}

}  // namespace
}  // namespace quorvane::common
