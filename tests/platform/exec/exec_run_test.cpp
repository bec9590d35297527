#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "platform/exec/exec.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::platform::exec {
namespace {

using namespace std::chrono_literals;

TEST(ExecRun, CollectsOutputsAndStatus) {
  struct Case {
    std::string name;
    Command command;
    std::string out;
    std::string err;
    int status;
    std::string error;
    common::ErrorKind kind = common::ErrorKind::Failure;  // of the error, when there is one
  };
  const std::vector<Case> cases = {
      {"both outputs apart", {{"sh", "-c", "echo saída; echo erro >&2"}}, "saída\n", "erro\n", 0, ""},
      {"non-zero exit keeps the output", {{"sh", "-c", "echo parcial; exit 3"}}, "parcial\n", "", 3, "exit status 3"},
      {"input is fed and closed", {{"cat"}, {}, {}, "linha 1\nlinha 2"}, "linha 1\nlinha 2", "", 0, ""},
      {"environment changes",
       {{"sh", "-c", "echo \"$QV_A-${QV_B:-none}\""}, {}, {{"QV_A", "um"}, {"HOME", std::nullopt}}},
       "um-none\n",
       "",
       0,
       ""},
      {"missing program",
       {{"programa-que-nao-existe"}},
       "",
       "",
       -1,
       "exec: \"programa-que-nao-existe\": executable file not found in $PATH",
       common::ErrorKind::NotFound},
      {"killed by a signal", {{"sh", "-c", "kill -TERM $$"}}, "", "", -1, "signal: terminated"},
      {"time limit", {{"sleep", "5"}, {}, {}, "", 200ms}, "", "", -1, "signal: killed", common::ErrorKind::Timeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto started = std::chrono::steady_clock::now();
    const auto result = exec::Run(c.command);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(result.Value.Stdout, c.out);
    EXPECT_EQ(result.Value.Stderr, c.err);
    EXPECT_EQ(result.Value.ExitStatus, c.status);
    EXPECT_EQ(result.Err.Message(), c.error);
    if (result.Err) {
      EXPECT_EQ(result.Err.Kind(), c.kind);
    }
  }
}

// A program that stops reading its input ends the feeding, not the client; and the client's own
// handling of SIGPIPE stays as it was.
TEST(ExecRun, AProgramThatStopsReadingLeavesTheProcessAlone) {
  // From the default handling, whatever an earlier test of this program left (an exchange with
  // the HTTP client, run before this test, leaves SIGPIPE ignored).
  ASSERT_NE(::signal(SIGPIPE, SIG_DFL), SIG_ERR);
  const std::string input(4 << 20, 'x');  // far more than a pipe holds
  const auto result = exec::Run({{"head", "-c", "1"}, {}, {}, input});
  EXPECT_FALSE(result.Err) << result.Err.Message();
  EXPECT_EQ(result.Value.Stdout, "x");

  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &after), 0);
  EXPECT_TRUE(after.sa_handler == SIG_DFL);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ExecRun, RunsInTheGivenDirectory) {
  quorvane::testing::TempDir dir;
  Command command{{"pwd"}};
  command.WorkingDir = dir.Path();
  const auto result = exec::Run(command);
  ASSERT_FALSE(result.Err) << result.Err.Message();
  EXPECT_EQ(result.Value.Stdout, dir.Path().string() + "\n");
}

TEST(ExecRun, LargeOutputsDoNotDeadlock) {
  const auto result = exec::Run({{"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}});
  ASSERT_FALSE(result.Err) << result.Err.Message();
  EXPECT_EQ(result.Value.Stdout.size(), 300000u);
  EXPECT_EQ(result.Value.Stderr.size(), 300000u);
}

// Puts the working directory and PATH back as they were when the test ends, however it ends.
class WorkingDirAndPath {
 public:
  WorkingDirAndPath() : dir_(std::filesystem::current_path()) {
    const char* path = std::getenv("PATH");
    path_ = path ? path : "";
  }
  ~WorkingDirAndPath() {
    std::filesystem::current_path(dir_);
    ::setenv("PATH", path_.c_str(), 1);
  }
  WorkingDirAndPath(const WorkingDirAndPath&) = delete;
  WorkingDirAndPath& operator=(const WorkingDirAndPath&) = delete;

 private:
  std::filesystem::path dir_;
  std::string path_;
};

void plantProgram(const std::filesystem::path& file) {
  quorvane::testing::WriteFile(file, "#!/bin/sh\necho 'plantado'\n");
  std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

TEST(LookPath, NeverFindsAProgramPlantedInTheWorkingDirectory) {
  WorkingDirAndPath restore;
  quorvane::testing::TempDir work;  // the working directory, where someone left programs
  quorvane::testing::TempDir bin;   // an absolute directory without them
  plantProgram(work.Path() / "qv-plantado");
  std::filesystem::create_directory(work.Path() / "sub");
  plantProgram(work.Path() / "sub" / "qv-plantado");
  std::filesystem::current_path(work.Path());

  const std::string absolute = bin.Path().string();
  const std::vector<std::string> paths = {
      absolute + ":",           // a trailing empty entry
      ":" + absolute,           // a leading one
      absolute + "::/usr/bin",  // one in the middle
      "",                       // PATH set but empty
      ".",                      // the working directory by name
      "./sub:" + absolute,      // relative directories
      "sub",
      absolute + ":sub/../sub",
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE("PATH=" + path);
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(LookPath("qv-plantado"), std::nullopt);
    const auto run = exec::Run({{"qv-plantado"}});
    EXPECT_TRUE(run.Err.Is(common::ErrorKind::NotFound)) << run.Err.Message();
    EXPECT_EQ(run.Value.Stdout, "");
  }

  // The same program in an absolute directory of the path is found and runs.
  ::setenv("PATH", (":" + work.Path().string()).c_str(), 1);
  EXPECT_EQ(LookPath("qv-plantado"), (work.Path() / "qv-plantado").string());
  EXPECT_EQ(exec::Run({{"qv-plantado"}}).Value.Stdout, "plantado\n");
  // A name with a slash is a path the caller chose on purpose, relative or not.
  ::setenv("PATH", absolute.c_str(), 1);
  EXPECT_EQ(LookPath("./qv-plantado"), "./qv-plantado");
}

}  // namespace
}  // namespace quorvane::platform::exec
