/*
 * Runs applyUpdate against a local server that offers a program and its digest, with the file to
 * replace in a temporary directory. After each run the tests compare the returned error, the
 * number of requests and the state of the target file, and mostly the log captured from stderr.
 * They show that the target changes only after a download whose digest matches, and that a refused
 * URL causes no request at all. The last test uses a real child process to check which path
 * ExecutablePath gives once the running file has been replaced or removed.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/selfreplace/selfreplace.hpp"
#include "platform/sha256/sha256.hpp"
#include "selfupdater/updater.hpp"
#include "support/files.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::selfupdater {
namespace {

namespace fs = std::filesystem;
using quorvane::testing::HTTPServer;
using quorvane::testing::TempDir;

const std::string kOldProgram = "programa antigo";
// The explicit length keeps the bytes after the embedded NUL; converting the bare literal would
// stop there, after seven bytes. The literal is split because "\x7fE" would be read as one longer
// hex escape.
const std::string kNewProgram = std::string(
    "\x7f"
    "ELF\x02\x01\x01\x00 programa novo",
    21);
const std::string kBinaryPath = "/download/quorvane-cli-linux-amd64";

// Gives the permission bits with setuid, setgid and sticky, but without the file type. If stat
// fails, the test records it and the result is 0, since st starts zeroed.
mode_t permissions(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The log lines without their "YYYY/MM/DD HH:MM:SS " prefix.
std::vector<std::string> logLines(const std::string& captured) {
  // sizeof counts the closing NUL, so one is taken off, which leaves 20 characters.
  constexpr std::size_t kPrefix = sizeof("2006/01/02 15:04:05 ") - 1;
  std::vector<std::string> lines;
  std::istringstream in(captured);
  for (std::string line; std::getline(in, line);) {
    EXPECT_GE(line.size(), kPrefix) << line;
    // A line shorter than the prefix is kept whole, because substr throws when its start lies past
    // the end.
    lines.push_back(line.size() >= kPrefix ? line.substr(kPrefix) : line);
  }
  return lines;
}

std::string upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 can give, hence the
  // cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(ApplyUpdate, ReplacesTheTargetOnlyWithAVerifiedDownload) {
  const std::string digest = platform::sha256::HexDigest(kNewProgram);
  // The log of a run that gets as far as comparing digests. Cases that stop earlier use its first
  // two or three lines, and the lambdas below add the lines for what follows. The server's URL is
  // filled in later, because each case starts its own server.
  const std::vector<std::string> downloadLog = {
      "INFO: Baixando nova versão...",
      "... baixando binário de {url}" + kBinaryPath,
      "... baixando checksum de {url}" + kBinaryPath + ".sha256",
      "... verificando integridade do arquivo...",
  };
  auto mismatchLog = [&](const std::string& expected) {
    std::vector<std::string> lines = downloadLog;
    lines.insert(lines.end(), {"❌ ERRO: Checksum falhou!", "   -> Esperado (do servidor): " + expected,
                               "   -> Calculado (do download): " + digest});
    return lines;
  };
  // With applied false, the digest matched but putting the new file in place failed, so the
  // closing success line is absent.
  auto replacedLog = [&](bool applied) {
    std::vector<std::string> lines = downloadLog;
    lines.push_back("✅ Checksum verificado com sucesso. Aplicando atualização...");
    if (applied) lines.push_back("INFO: Atualização aplicada com sucesso.");
    return lines;
  };

  struct Case {
    std::string name;
    int binaryStatus;
    int digestStatus;
    std::string digestBody;
    std::string err;  // one ending in ": " only starts the message
    bool replaced;
    std::vector<std::string> log;  // "{url}" stands for the server's base URL
    int requests;
    std::string targetName = "quorvane-cli";  // below the temporary directory
    bool oldProgramThere = true;              // false: the running program's file was removed
  };
  // The digest has to match exactly: a trailing line end, upper case letters or a file name after
  // it all count as a mismatch. A 404 for the program ends the run after one request, before the
  // digest is asked for. In the last two cases the digest is right and only the replacement fails.
  const std::vector<Case> cases = {
      {"verified download replaces the target", 200, 200, digest, "", true, replacedLog(true), 2},
      {"digest followed by a line end", 200, 200, digest + "\n",
       "falha na verificação de integridade (checksum mismatch)", false, mismatchLog(digest), 2},
      {"digest in upper case", 200, 200, upper(digest), "falha na verificação de integridade (checksum mismatch)",
       false, mismatchLog(upper(digest)), 2},
      {"digest followed by the file name", 200, 200, digest + "  quorvane-cli-linux-amd64",
       "falha na verificação de integridade (checksum mismatch)", false,
       mismatchLog(digest + "  quorvane-cli-linux-amd64"), 2},
      {"empty digest file", 200, 200, "", "falha na verificação de integridade (checksum mismatch)", false,
       mismatchLog(""), 2},
      {"executable missing",
       404,
       200,
       digest,
       "servidor retornou status 404 ao baixar o binário",
       false,
       {downloadLog[0], downloadLog[1]},
       1},
      {"digest missing",
       200,
       404,
       "",
       "servidor retornou status 404 ao baixar o hash",
       false,
       {downloadLog[0], downloadLog[1], downloadLog[2]},
       2},
      {"digest answer is a server error",
       200,
       503,
       digest,
       "servidor retornou status 503 ao baixar o hash",
       false,
       {downloadLog[0], downloadLog[1], downloadLog[2]},
       2},
      {"target directory missing", 200, 200, digest, "falha ao aplicar a atualização: ", false, replacedLog(false), 2,
       "missing/quorvane-cli"},
      {"target file removed while the program ran", 200, 200, digest,
       "falha ao aplicar a atualização: o executável em execução não existe mais em {dir}/quorvane-cli", false,
       replacedLog(false), 2, "quorvane-cli", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Atomic because the handlers run on the server's threads while the test body reads the count.
    std::atomic<int> requests{0};
    HTTPServer server([&](httplib::Server& s) {
      s.Get(kBinaryPath, [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        // The program is sent as the body even with a 404, so the case passes only if the status
        // decides and not the content. The digest handler works the same way with its 503.
        res.status = c.binaryStatus;
        res.set_content(kNewProgram, "application/octet-stream");
      });
      s.Get(kBinaryPath + ".sha256", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.status = c.digestStatus;
        res.set_content(c.digestBody, "text/plain");
      });
    });
    TempDir dir;
    const fs::path target = dir.Path() / c.targetName;
    // False as well when the parent directory is missing, since there is nowhere to write the old
    // program.
    const bool oldProgramThere = c.oldProgramThere && fs::exists(target.parent_path());
    if (oldProgramThere) {
      quorvane::testing::WriteFile(target, kOldProgram);
      // Differs from the 0755 wanted after an update, so the checks below can tell whether the
      // mode changed.
      fs::permissions(target, fs::perms(0644));
    }

    ::testing::internal::CaptureStderr();
    const common::Error err = applyUpdate(server.URL(), "cli", target);
    // Ends the capture before any check runs, so failure output is not mixed into the compared
    // log.
    const std::vector<std::string> log = logLines(::testing::internal::GetCapturedStderr());

    if (c.err.empty()) {
      EXPECT_FALSE(err) << err.Message();
    } else if (c.err.ends_with(": ")) {
      EXPECT_TRUE(err.Message().starts_with(c.err)) << err.Message();
    } else {
      std::string want = c.err;
      // The directory is new for each case, so its path is put in here; 5 is the length of
      // "{dir}".
      if (const auto at = want.find("{dir}"); at != std::string::npos) want.replace(at, 5, dir.Path().string());
      EXPECT_EQ(err.Message(), want);
    }
    std::vector<std::string> wantLog;
    // Taken by value because the placeholder is replaced in the copy while the case stays const.
    for (std::string line : c.log) {
      if (const auto at = line.find("{url}"); at != std::string::npos) line.replace(at, 5, server.URL());
      wantLog.push_back(line);
    }
    EXPECT_EQ(log, wantLog);
    EXPECT_EQ(requests.load(), c.requests);
    if (c.replaced) {
      EXPECT_EQ(quorvane::testing::ReadFile(target), kNewProgram);
      // The new file is executable although the old one had 0644, so the mode is not carried over.
      EXPECT_EQ(permissions(target), 0755u);
    } else if (oldProgramThere) {
      EXPECT_EQ(quorvane::testing::ReadFile(target), kOldProgram);
      EXPECT_EQ(permissions(target), 0644u);
    } else {
      // A failed update must not create a file at a path where there was none.
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST(ApplyUpdate, ReportsAServerThatCannotBeReached) {
  TempDir dir;
  const fs::path target = dir.Path() / "quorvane-cli";
  quorvane::testing::WriteFile(target, kOldProgram);
  const std::string url = "http://127.0.0.1:" + std::to_string(quorvane::testing::UnusedLoopbackPort());

  ::testing::internal::CaptureStderr();
  const common::Error err = applyUpdate(url, "cli", target);
  ::testing::internal::GetCapturedStderr();

  // Only the start is compared, as the text after it describes the connection failure.
  const std::string want = "falha ao baixar a nova versão: Get \"" + url + kBinaryPath + "\": ";
  EXPECT_TRUE(err.Message().starts_with(want)) << err.Message();
  EXPECT_EQ(quorvane::testing::ReadFile(target), kOldProgram);
}

// These addresses all reach the test server, yet none is a loopback host by name or
// number, so plain http to them must be refused before any request.
TEST(ApplyUpdate, RefusesPlainHTTPBeyondLoopbackWithoutAnyRequest) {
  std::atomic<int> requests{0};
  HTTPServer server([&](httplib::Server& s) {
    // Catches every GET path, so a request to any address would be counted, not only one for the
    // program.
    s.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(kNewProgram, "application/octet-stream");
    });
  });
  const std::string port = std::to_string(server.Port());
  const std::vector<std::string> urls = {
      "http://0.0.0.0:" + port,
      "http://127.0.0.1@0.0.0.0:" + port,
      "http://[::ffff:127.0.0.1]:" + port,
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    TempDir dir;
    const fs::path target = dir.Path() / "quorvane-cli";
    quorvane::testing::WriteFile(target, kOldProgram);

    ::testing::internal::CaptureStderr();
    const common::Error err = applyUpdate(url, "cli", target);
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.Message(), "atualização recusada: a URL do servidor de atualização precisa usar https: " + url);
    // The refusal comes before the first log line, so even the download notice is absent.
    EXPECT_EQ(log, "");
    EXPECT_EQ(quorvane::testing::ReadFile(target), kOldProgram);
  }
  EXPECT_EQ(requests.load(), 0);
}

// A real process whose program file is replaced, then removed, while it runs: the kernel
// then names it "<path> (deleted)", and the update must target <path> itself.
TEST(ApplyUpdate, TargetsTheProgramsOwnPathAfterItsFileWasReplaced) {
  TempDir dir;
  const fs::path program = dir.Path() / "quorvane-cli";
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms(0755));
  char arg0[] = "quorvane-cli";
  // The child sleeps for 30 seconds, long enough to stay alive through the checks; it is killed at
  // the end.
  char arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t child = 0;
  // posix_spawn returns once the program runs, so its exe link is already ours to read.
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const fs::path link = "/proc/" + std::to_string(child) + "/exe";

  quorvane::testing::WriteFile(dir.Path() / "next", kOldProgram);
  // The rename gives the path to a new file, while the child keeps running from the old one, which
  // no longer has a name.
  fs::rename(dir.Path() / "next", program);
  auto [replaced, replacedErr] = platform::selfreplace::ExecutablePath(link);
  EXPECT_FALSE(replacedErr) << replacedErr.Message();
  EXPECT_EQ(replaced, program);

  // Now nothing exists at the path, unlike in the first check, and the same path must still be
  // given.
  fs::remove(program);
  auto [removed, removedErr] = platform::selfreplace::ExecutablePath(link);
  EXPECT_FALSE(removedErr) << removedErr.Message();
  EXPECT_EQ(removed, program);

  kill(child, SIGKILL);
  // Collects the killed child, which would otherwise stay as a zombie until the test program ends.
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace quorvane::selfupdater
