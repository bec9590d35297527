#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/json/json.hpp"
#include "report/json_fields.hpp"
#include "report/report.hpp"
#include "report/storage.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::report {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Save writes to the working directory; each test runs inside its own.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Sets the modification time `by` before now.
void age(const fs::path& path, std::chrono::seconds by) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

AnalyzedReport reportWithID(const std::string& id) {
  AnalyzedReport a;
  a.Report.ID = id;
  a.Analysis.OverallStatus = "✅ Bom";
  return a;
}

TEST(Save, WritesTheFileFormWithOwnerOnlyMode) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  const AnalyzedReport a = reportWithID("0123456789abcdef0123456789abcdef");

  const common::Result<std::string> saved = Save(a);
  ASSERT_FALSE(saved.Err) << saved.Err.Message();
  const fs::path expected = dir.Path() / "report-0123456789abcdef0123456789abcdef.json";
  EXPECT_EQ(saved.Value, expected.string());
  EXPECT_EQ(quorvane::testing::ReadFile(expected), json::Encode(a, json::Form::Indented).Text);
  EXPECT_NE(quorvane::testing::ReadFile(expected).back(), '\n');
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Save, ReplacesAnExistingFileWhole) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  const fs::path path = dir.Path() / "report-abc.json";
  quorvane::testing::WriteFile(path, std::string(100000, 'x'));

  const common::Result<std::string> saved = Save(reportWithID("abc"));
  ASSERT_FALSE(saved.Err) << saved.Err.Message();
  EXPECT_EQ(quorvane::testing::ReadFile(path), json::Encode(reportWithID("abc"), json::Form::Indented).Text);
}

TEST(Save, EmptyIDWritesReportDashJSON) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  const common::Result<std::string> saved = Save(reportWithID(""));
  ASSERT_FALSE(saved.Err);
  EXPECT_EQ(saved.Value, (dir.Path() / "report-.json").string());
  EXPECT_TRUE(fs::is_regular_file(saved.Value));
}

TEST(Save, KeepsTheNewestEarlierReportBesideTheNewOne) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  for (const auto& [name, seconds] :
       {std::pair{"report-a.json", 300}, {"report-b.json", 200}, {"report-c.json", 100}}) {
    quorvane::testing::WriteFile(dir.Path() / name, "{}");
    age(dir.Path() / name, std::chrono::seconds(seconds));
  }

  ::testing::internal::CaptureStderr();
  const common::Result<std::string> saved = Save(reportWithID("new"));
  const std::vector<std::string> log = lines(::testing::internal::GetCapturedStderr());
  ASSERT_FALSE(saved.Err);
  EXPECT_EQ(entries(dir.Path()), (std::vector<std::string>{"report-c.json", "report-new.json"}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], HasSubstr(" INFO: Limpando relatório antigo: report-a.json"));
  EXPECT_THAT(log[1], HasSubstr(" INFO: Limpando relatório antigo: report-b.json"));
}

TEST(Save, FailuresAreWrappedAndSkipTheCleanUp) {
  struct Case {
    const char* name;
    AnalyzedReport report;
    std::string wantPrefix;
  };
  AnalyzedReport notFinite = reportWithID("nan");
  notFinite.Report.SysMetrics.CPUUsagePercent = std::numeric_limits<double>::quiet_NaN();
  // The tests run as root, where permission bits do not stop a write; a directory in
  // the file's place makes the write fail for everyone.
  const std::vector<Case> cases = {
      {"target name is a directory", reportWithID("blocked"), "falha ao salvar o arquivo de relatório: "},
      {"value that cannot be encoded", notFinite,
       "falha ao converter relatório para JSON: json: unsupported value: NaN"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    InDirectory cwd(dir.Path());
    fs::create_directory(dir.Path() / "report-blocked.json");
    for (const char* old : {"report-1.json", "report-2.json", "report-3.json"}) {
      quorvane::testing::WriteFile(dir.Path() / old, "{}");
    }

    ::testing::internal::CaptureStderr();
    const common::Result<std::string> saved = Save(c.report);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved.Err) << c.name;
    EXPECT_THAT(saved.Err.Message(), StartsWith(c.wantPrefix)) << c.name;
    ASSERT_NE(saved.Err.Cause(), nullptr) << c.name;
    EXPECT_EQ(saved.Value, "") << c.name;
    EXPECT_EQ(log, "") << c.name;
    EXPECT_EQ(entries(dir.Path()).size(), 4u) << c.name;
  }
}

// The file size limit stops a write part-way, as a full disk would; on reaching it the
// process gets SIGXFSZ, which this handler turns into a kill.
void killSelfOnFileLimit(int) { ::kill(::getpid(), SIGKILL); }

// Saves in a child process whose files cannot grow beyond `limit` bytes; gives the wait status.
int saveInChildWithFileLimit(const AnalyzedReport& report, rlim_t limit, bool killedAtLimit) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit fileLimit { limit, limit };
    ::setrlimit(RLIMIT_FSIZE, &fileLimit);
    ::signal(SIGXFSZ, killedAtLimit ? killSelfOnFileLimit : SIG_IGN);
    ::_exit(Save(report).Err ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(Save, AnInterruptedSaveLeavesTheEarlierFileAndCountsNoPartialReport) {
  struct Case {
    const char* name;
    bool killedAtLimit;
    bool wantTemporaryLeft;  // a killed process cannot tidy up
  };
  const std::vector<Case> cases = {
      {"the write fails part-way", false, false},
      {"the process is killed part-way", true, true},
  };
  AnalyzedReport big = reportWithID("same");
  big.Analysis.OverallStatus = std::string(64 << 10, 'x');
  for (const Case& c : cases) {
    testing::TempDir dir;
    InDirectory cwd(dir.Path());
    quorvane::testing::WriteFile(dir.Path() / "report-same.json", "{\"earlier\": true}");
    quorvane::testing::WriteFile(dir.Path() / "report-other.json", "{}");
    age(dir.Path() / "report-same.json", std::chrono::seconds(100));
    age(dir.Path() / "report-other.json", std::chrono::seconds(200));

    const int status = saveInChildWithFileLimit(big, 4096, c.killedAtLimit);
    if (c.killedAtLimit) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name << ": status " << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": status " << status;
    }
    EXPECT_EQ(quorvane::testing::ReadFile(dir.Path() / "report-same.json"), "{\"earlier\": true}") << c.name;

    std::vector<std::string> temporaries;
    for (const std::string& name : entries(dir.Path())) {
      if (name.starts_with(".report-same.json.")) temporaries.push_back(name);
    }
    ASSERT_EQ(temporaries.size(), c.wantTemporaryLeft ? 1u : 0u) << c.name;
    if (c.wantTemporaryLeft) {
      EXPECT_EQ(fs::status(dir.Path() / temporaries[0]).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << c.name;
    }

    // A third report makes the clean-up remove one file: the oldest report, never the
    // partial file of a save that may still be running.
    quorvane::testing::WriteFile(dir.Path() / "report-new.json", "{}");
    ::testing::internal::CaptureStderr();
    cleanupReports(dir.Path(), 2);
    ::testing::internal::GetCapturedStderr();
    std::vector<std::string> want = {"report-new.json", "report-same.json"};
    want.insert(want.end(), temporaries.begin(), temporaries.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(dir.Path()), want) << c.name;
  }
}

TEST(Save, VanishedWorkingDirectoryIsReported) {
  testing::TempDir dir;
  const fs::path gone = dir.Path() / "gone";
  fs::create_directory(gone);
  InDirectory cwd(gone);
  fs::remove(gone);
  const common::Result<std::string> saved = Save(reportWithID("x"));
  ASSERT_TRUE(saved.Err);
  EXPECT_THAT(saved.Err.Message(), StartsWith("não foi possível obter o diretório atual: "));
}

TEST(CleanupReports, CountsOnlyReportFilesAndRemovesTheOldest) {
  enum Kind { File, Directory };
  struct Entry {
    std::string name;
    Kind kind;
    int ageSeconds;
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::string> wantRemoved;
  };
  const std::vector<Case> cases = {
      {"a directory named like a report is neither counted nor deleted",
       {{"report-x.json", Directory, 900},
        {"report-1.json", File, 30},
        {"report-2.json", File, 20},
        {"report-3.json", File, 10}},
       {"report-1.json"}},
      {"report-.json counts as a report file",
       {{"report-.json", File, 30}, {"report-2.json", File, 20}, {"report-3.json", File, 10}},
       {"report-.json"}},
      {"other names are left alone",
       {{"report-1.json.bak", File, 900},
        {"Report-1.json", File, 900},
        {"report-1.JSON", File, 900},
        {"xreport-1.json", File, 900},
        {"report-2.json", File, 20},
        {"report-3.json", File, 10}},
       {}},
      {"no more files than kept", {{"report-2.json", File, 20}, {"report-3.json", File, 10}}, {}},
      {"oldest first whatever the names say",
       {{"report-z.json", File, 50},
        {"report-a.json", File, 5},
        {"report-m.json", File, 40},
        {"report-b.json", File, 30}},
       {"report-z.json", "report-m.json"}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::vector<std::string> wantLeft;
    for (const Entry& e : c.entries) {
      const fs::path path = dir.Path() / e.name;
      if (e.kind == Directory) {
        fs::create_directory(path);
      } else {
        quorvane::testing::WriteFile(path, "{}");
      }
      age(path, std::chrono::seconds(e.ageSeconds));
      if (std::find(c.wantRemoved.begin(), c.wantRemoved.end(), e.name) == c.wantRemoved.end()) {
        wantLeft.push_back(e.name);
      }
    }
    std::sort(wantLeft.begin(), wantLeft.end());

    ::testing::internal::CaptureStderr();
    cleanupReports(dir.Path(), 2);
    const std::vector<std::string> log = lines(::testing::internal::GetCapturedStderr());

    EXPECT_EQ(entries(dir.Path()), wantLeft) << c.name;
    ASSERT_EQ(log.size(), c.wantRemoved.size()) << c.name;
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_THAT(log[i], HasSubstr("INFO: Limpando relatório antigo: " + c.wantRemoved[i])) << c.name;
    }
  }
}

TEST(CleanupReports, UnreadableDirectoryIsOnlyLogged) {
  testing::TempDir dir;
  ::testing::internal::CaptureStderr();
  cleanupReports(dir.Path() / "missing", 2);
  const std::vector<std::string> log = lines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], HasSubstr(" Erro ao ler diretório para limpeza: "));
}

TEST(NewSource, DescribesTheRunningExecutable) {
  struct Case {
    std::string type;
    std::string wantType;
    std::string wantLog;
  };
  const std::vector<Case> cases = {
      {"cli", "cli", ""},
      {"gui", "gui", ""},
      {"xyz", "unknown", "AVISO: Tipo de fonte de relatório desconhecido 'xyz', definindo como 'unknown'."},
      {"", "unknown", "AVISO: Tipo de fonte de relatório desconhecido '', definindo como 'unknown'."},
  };
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const ReportSource source = NewSource(c.type, "1.2.3");
    const std::vector<std::string> log = lines(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(source.Type, c.wantType);
    EXPECT_EQ(source.FullPath, self.string());
    EXPECT_EQ(source.BinaryName, "test_report");
    EXPECT_EQ(source.ClientVersion, "1.2.3");
    if (c.wantLog.empty()) {
      EXPECT_TRUE(log.empty()) << c.type;
    } else {
      ASSERT_EQ(log.size(), 1u) << c.type;
      EXPECT_THAT(log[0], ::testing::EndsWith(" " + c.wantLog));
    }
  }
}

}  // namespace
}  // namespace quorvane::report
