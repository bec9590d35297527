/*
 * Exercises the saving of reports against real directories, processes and locks. Most tests make a
 * temporary directory, step into it with InDirectory, plant files of chosen ages, call Save or
 * cleanupReports, and then compare the sorted directory listing and the captured log with what
 * should remain. Child processes stand in for runs that are killed or still busy, since file size
 * limits, signals and file locks cannot be tried on the test process itself without harm. The
 * working directory belongs to the whole process, so these tests must not share a process with
 * others running at the same time.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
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
  // The old directory is recorded before the change, because the initializer runs ahead of the
  // body. Tests declare this object after their TempDir, so it is destroyed first and the process
  // has stepped out before the TempDir goes.
  explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Sets the modification time `by` before now.
void age(const fs::path& path, std::chrono::seconds by) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}

// Sorted, because directory iteration has no defined order. Names with a leading dot are included,
// so a forgotten temporary file makes a comparison fail.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A final newline adds no extra element and empty text gives an empty list, so the size is the
// number of logged lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A session identifier of 32 times the digit, and the name of its report file.
std::string sessionID(char digit) { return std::string(32, digit); }
// The digit has to be 0-9 or a-f in lower case; with another character the clean-up would not take
// the file for a report.
std::string reportName(char digit) { return "report-" + sessionID(digit) + ".json"; }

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
  EXPECT_EQ(quorvane::testing::ReadFile(expected), json::Encode(a, json::Form::Indented).Value);
  // The encoded text is written as it is, with no newline added at the end.
  EXPECT_NE(quorvane::testing::ReadFile(expected).back(), '\n');
  EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Save, ReplacesAnExistingFileWhole) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  const fs::path path = dir.Path() / "report-abc.json";
  // Far longer than the new report, so writing over the old bytes without cutting the file would
  // leave a tail of x behind.
  quorvane::testing::WriteFile(path, std::string(100000, 'x'));

  const common::Result<std::string> saved = Save(reportWithID("abc"));
  ASSERT_FALSE(saved.Err) << saved.Err.Message();
  EXPECT_EQ(quorvane::testing::ReadFile(path), json::Encode(reportWithID("abc"), json::Form::Indented).Value);
}

// An empty identifier is accepted and still gives a usable file name, though the clean-up does not
// count such a file as a report.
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
  // The first pair settles the element type and the other braces convert to it. Ages are set
  // outright, so the order of removal does not hang on how fast the files were written.
  for (const auto& [digit, seconds] : {std::pair{'a', 300}, {'b', 200}, {'c', 100}}) {
    quorvane::testing::WriteFile(dir.Path() / reportName(digit), "{}");
    age(dir.Path() / reportName(digit), std::chrono::seconds(seconds));
  }

  ::testing::internal::CaptureStderr();
  const common::Result<std::string> saved = Save(reportWithID(sessionID('f')));
  const std::vector<std::string> log = lines(::testing::internal::GetCapturedStderr());
  ASSERT_FALSE(saved.Err);
  // Two reports remain, the new one included: of the ages 300, 200 and 100 just the 100 survives,
  // and the log names the other two oldest first.
  EXPECT_EQ(entries(dir.Path()), (std::vector<std::string>{reportName('c'), reportName('f')}));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], HasSubstr(" INFO: Limpando relatório antigo: " + reportName('a')));
  EXPECT_THAT(log[1], HasSubstr(" INFO: Limpando relatório antigo: " + reportName('b')));
}

TEST(Save, FailuresAreWrappedAndSkipTheCleanUp) {
  struct Case {
    const char* name;
    AnalyzedReport report;
    std::string wantPrefix;
  };
  AnalyzedReport notFinite = reportWithID("nan");
  // JSON has no way to write NaN, so this report fails while being encoded, before its text could
  // be written.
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
    // One report more than a clean-up keeps, so a clean-up run after the failure would be noticed.
    for (const char digit : {'1', '2', '3'}) quorvane::testing::WriteFile(dir.Path() / reportName(digit), "{}");

    ::testing::internal::CaptureStderr();
    const common::Result<std::string> saved = Save(c.report);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved.Err) << c.name;
    EXPECT_THAT(saved.Err.Message(), StartsWith(c.wantPrefix)) << c.name;
    ASSERT_NE(saved.Err.Cause(), nullptr) << c.name;
    EXPECT_EQ(saved.Value, "") << c.name;
    EXPECT_EQ(log, "") << c.name;
    // Three reports and the directory. Fewer would mean that the clean-up ran, more that the
    // failed save left its temporary file.
    EXPECT_EQ(entries(dir.Path()).size(), 4u) << c.name;
  }
}

// The file size limit stops a write part-way, as a full disk would; on reaching it the
// process gets SIGXFSZ, which this handler turns into a kill.
void killSelfOnFileLimit(int) { ::kill(::getpid(), SIGKILL); }

// Saves in a child process whose files cannot grow beyond `limit` bytes; gives the wait status.
int saveInChildWithFileLimit(const AnalyzedReport& report, rlim_t limit, bool killedAtLimit) {
  // The size limit and the signal setting are made in the child and end with it, so the test
  // process keeps its own. The child leaves through _exit, which skips the test framework's exit
  // work and the destructors of the copied objects.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Sets the soft and the hard limit alike. With SIGXFSZ ignored, a write at the limit fails
    // with EFBIG, so Save can return an error and the child exits with 1; with the handler, the
    // child dies in the middle of Save.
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
  const std::string same = reportName('5');
  const std::string other = reportName('0');
  AnalyzedReport big = reportWithID(sessionID('5'));
  // 64 << 10 is 65536 bytes, sixteen times the 4096 the child may write, so the save cannot
  // finish.
  big.Analysis.OverallStatus = std::string(64 << 10, 'x');
  for (const Case& c : cases) {
    testing::TempDir dir;
    InDirectory cwd(dir.Path());
    quorvane::testing::WriteFile(dir.Path() / same, "{\"earlier\": true}");
    quorvane::testing::WriteFile(dir.Path() / other, "{}");
    // The ages matter for the clean-up at the end: the file being replaced is newer than the other
    // one, which is therefore the one to go.
    age(dir.Path() / same, std::chrono::seconds(100));
    age(dir.Path() / other, std::chrono::seconds(200));

    const int status = saveInChildWithFileLimit(big, 4096, c.killedAtLimit);
    if (c.killedAtLimit) {
      // Checks how the child ended first; without this, a save that went through would be blamed
      // on the checks below.
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name << ": status " << status;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": status " << status;
    }
    // Holds in both cases because the new text goes to a separate file, which takes the report's
    // name when it is complete.
    EXPECT_EQ(quorvane::testing::ReadFile(dir.Path() / same), "{\"earlier\": true}") << c.name;

    std::vector<std::string> temporaries;
    for (const std::string& name : entries(dir.Path())) {
      // The temporary file lies in the same directory, named with a dot, the final name, another
      // dot and a suffix.
      if (name.starts_with("." + same + ".")) temporaries.push_back(name);
    }
    ASSERT_EQ(temporaries.size(), c.wantTemporaryLeft ? 1u : 0u) << c.name;
    if (c.wantTemporaryLeft) {
      EXPECT_EQ(fs::status(dir.Path() / temporaries[0]).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write)
          << c.name;
    }

    // A third report makes the clean-up remove one file: the oldest report, never the
    // partial file of a save that may still be running.
    quorvane::testing::WriteFile(dir.Path() / reportName('9'), "{}");
    ::testing::internal::CaptureStderr();
    // Called directly and not through Save, which would also remove the leftover of the killed
    // child. Three reports are present and two are kept, so the one aged 200 seconds goes.
    cleanupReports(dir.Path(), 2);
    ::testing::internal::GetCapturedStderr();
    std::vector<std::string> want = {reportName('9'), same};
    want.insert(want.end(), temporaries.begin(), temporaries.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(dir.Path()), want) << c.name;
  }
}

// The client runs wherever the user stands: files the user named like reports are not its own.
TEST(Save, KeepsTheUsersFilesNamedLikeReports) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  const std::vector<std::string> users = {"report-final.json", "report-2025-budget.json"};
  for (const std::string& name : users) {
    quorvane::testing::WriteFile(dir.Path() / name, "dados do usuário");
    // Older than every report saved below, so if these files were counted they would be the first
    // to be deleted.
    age(dir.Path() / name, std::chrono::seconds(900));
  }
  // Each report older than the next, whatever the file system's clock granularity.
  for (const auto& [digit, seconds] : {std::pair{'1', 30}, {'2', 20}, {'3', 10}}) {
    ::testing::internal::CaptureStderr();
    const common::Result<std::string> saved = Save(reportWithID(sessionID(digit)));
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(saved.Err) << saved.Err.Message();
    age(saved.Value, std::chrono::seconds(seconds));
  }
  // The third save finds reports aged 30 and 20 seconds and removes the older, so 2 and 3 stay.
  // The expected names are in sorted order: 2025 comes before 2222, and letters come after digits.
  EXPECT_EQ(entries(dir.Path()), (std::vector<std::string>{"report-2025-budget.json", reportName('2'), reportName('3'),
                                                           "report-final.json"}));
  for (const std::string& name : users) EXPECT_EQ(quorvane::testing::ReadFile(dir.Path() / name), "dados do usuário");
}

// Holds the lock on a file from another process, as a save under way in another run does, until
// it goes.
class LockHolder {
 public:
  // Returns once the child has reported through the pipe that it holds the lock, so a test can
  // call Save straight away without a race. The child never leaves this constructor; it sleeps
  // until it is killed.
  explicit LockHolder(const fs::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      // The file is opened after the fork on purpose. A flock lock belongs to the open file
      // description, and since the parent has no copy of this one, the child's death is enough to
      // release the lock.
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      const char locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      static_cast<void>(::write(ready[1], &locked, 1));
      while (true) ::pause();
    }
    ::close(ready[1]);
    // Starts as a failure. The parent has closed its writing end, so if the child dies before
    // answering, read meets the end of the pipe instead of waiting for ever, and the n stays.
    char locked = 'n';
    static_cast<void>(::read(ready[0], &locked, 1));
    ::close(ready[0]);
    if (locked != 'y') throw std::runtime_error("the child could not lock " + path.string());
  }
  ~LockHolder() { Kill(); }
  // A copy would kill and wait for the same process a second time.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Kills the process, which lets go of the lock as a killed save does.
  void Kill() {
    // Makes a second call harmless, as when the destructor follows an explicit Kill. Waiting after
    // the signal ensures that the process is gone, and its lock with it, when this returns.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Once waited for, the number may be given to another process, so it must not be signalled
    // again.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

TEST(Save, RemovesOnlyTheFreshFilesOfSavesThatDied) {
  enum Kind { File, LockedFile, Directory, Link };
  struct Entry {
    std::string name;
    Kind kind;
    bool wantRemoved;
  };
  const std::string id = "0123456789abcdef0123456789abcdef";
  // A leftover is recognised by its full name: a dot, a report name with 32 lower-case hexadecimal
  // digits, .tmp- and exactly six letters or digits. The entries below break one part at a time,
  // such as five or seven characters in the suffix, and those named dir000 and link00 fit the
  // pattern but are not regular files.
  const std::string fresh = "." + reportName('a') + ".tmp-";
  const std::vector<Entry> entriesMade = {
      {fresh + "Ab12Cd", File, true},
      {"." + reportName('b') + ".tmp-ZZZZZZ", File, true},
      {fresh + "held01", LockedFile, false},  // a save under way in another run
      {fresh + "dir000", Directory, false},
      {fresh + "link00", Link, false},
      {fresh + "abcde", File, false},
      {fresh + "abcdefg", File, false},
      {fresh + "abc.de", File, false},
      {fresh + "abc-de", File, false},
      {reportName('a') + ".tmp-abcdef", File, false},
      {".report-final.json.tmp-abcdef", File, false},
      {".report-0123456789ABCDEF0123456789ABCDEF.json.tmp-abcdef", File, false},
      {".report-" + id.substr(1) + ".json.tmp-abcdef", File, false},
      {".report-" + id + ".json.bak-abcdef", File, false},
      {"x.report-" + id + ".json.tmp-abcdef", File, false},
  };
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  // Held through pointers because a LockHolder can be neither copied nor moved. Being declared
  // after the directory objects, the holders are destroyed first, so no child outlives the
  // directory it works in.
  std::vector<std::unique_ptr<LockHolder>> holders;
  // The report that Save itself writes is expected beside the entries that must stay.
  std::vector<std::string> wantLeft = {reportName('c')};
  for (const Entry& e : entriesMade) {
    const fs::path path = dir.Path() / e.name;
    switch (e.kind) {
      case File:
        quorvane::testing::WriteFile(path, "{}");
        break;
      case LockedFile:
        quorvane::testing::WriteFile(path, "{}");
        holders.push_back(std::make_unique<LockHolder>(path));
        break;
      case Directory:
        fs::create_directory(path);
        break;
      case Link:
        // The target is never created, so the link dangles; the listing still shows it by its own
        // name.
        fs::create_symlink(reportName('a'), path);
        break;
    }
    if (!e.wantRemoved) wantLeft.push_back(e.name);
  }
  std::sort(wantLeft.begin(), wantLeft.end());

  const common::Result<std::string> saved = Save(reportWithID(sessionID('c')));
  ASSERT_FALSE(saved.Err) << saved.Err.Message();
  EXPECT_EQ(entries(dir.Path()), wantLeft);

  // Once its process is killed, the file it held is a leftover like the others.
  holders.front()->Kill();
  // Saves the same report again, which replaces its file, so the number of reports stays the same
  // and the held file is the one change to look for.
  ASSERT_FALSE(Save(reportWithID(sessionID('c'))).Err);
  EXPECT_FALSE(fs::exists(dir.Path() / (fresh + "held01")));
}

// Each save removes the leftovers it finds: the fresh file of a save under way, in another run
// or on another thread, is locked until its rename and so never taken for one.
TEST(Save, SavesAtOnceInOneDirectoryNeverRemoveEachOthersFreshFile) {
  testing::TempDir dir;
  InDirectory cwd(dir.Path());
  std::vector<AnalyzedReport> reports = {reportWithID(sessionID('a')), reportWithID(sessionID('b'))};
  // 1 << 20 bytes, one MiB, make each write last long enough for the two threads to overlap.
  for (AnalyzedReport& report : reports) report.Analysis.OverallStatus = std::string(1 << 20, 'x');
  struct Failures {
    int Count = 0;
    std::string First;
  };
  Failures failures[2];
  {
    // Leaving this block joins both threads, so the failures are read after the last write to
    // them. Each thread uses its own element and needs no lock.
    std::vector<std::jthread> savers;
    for (std::size_t i = 0; i < 2; ++i) {
      // The index is captured by value, since the loop changes its own while the thread runs.
      savers.emplace_back([&, i] {
        for (int round = 0; round < 40; ++round) {
          // The count covers every failed round, but the message is kept for the first one alone.
          if (common::Error err = Save(reports[i]).Err; err && failures[i].Count++ == 0)
            failures[i].First = err.Message();
        }
      });
    }
  }
  for (const Failures& f : failures) EXPECT_EQ(f.Count, 0) << f.First;
  // Two identifiers give two reports, which is as many as the clean-up keeps, so neither thread
  // deletes the other's result and no temporary file may be left.
  EXPECT_EQ(entries(dir.Path()), (std::vector<std::string>{reportName('a'), reportName('b')}));
}

TEST(Save, VanishedWorkingDirectoryIsReported) {
  testing::TempDir dir;
  const fs::path gone = dir.Path() / "gone";
  fs::create_directory(gone);
  InDirectory cwd(gone);
  // Linux lets an empty directory be removed while a process stands in it; asking for the current
  // directory fails from then on. The destructor of cwd still works, because it goes back to the
  // earlier path.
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
    // In the order in which the removals must be logged, oldest first.
    std::vector<std::string> wantRemoved;
  };
  const std::string a = reportName('a'), b = reportName('b'), m = reportName('7'), z = reportName('0');
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::vector<Case> cases = {
      {"a directory named like a report is neither counted nor deleted",
       {{z, Directory, 900}, {a, File, 30}, {b, File, 20}, {m, File, 10}},
       {a}},
      {"the user's files named like reports are neither counted nor deleted",
       {{"report-final.json", File, 900},
        {"report-2025-budget.json", File, 900},
        {"report-.json", File, 900},
        {"report-0123456789ABCDEF0123456789ABCDEF.json", File, 900},  // upper case
        {"report-" + id.substr(1) + ".json", File, 900},              // 31 digits
        {"report-" + id + "0.json", File, 900},                       // 33 digits
        {"report-" + id.substr(1) + "g.json", File, 900},             // not a hexadecimal digit
        {"report-" + id + ".json.bak", File, 900},
        {"Report-" + id + ".json", File, 900},
        {"report-" + id + ".JSON", File, 900},
        {"xreport-" + id + ".json", File, 900},
        {"report-" + id + ".json", File, 30},
        {a, File, 20},
        {b, File, 10}},
       {"report-" + id + ".json"}},
      {"no more files than kept", {{a, File, 20}, {b, File, 10}}, {}},
      {"oldest first whatever the names say", {{z, File, 50}, {a, File, 5}, {m, File, 40}, {b, File, 30}}, {z, m}},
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
      // Comes after the file is written, because writing would set the time back to now.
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
    // Stops the test when the numbers differ, which keeps the index into wantRemoved below within
    // range.
    ASSERT_EQ(log.size(), c.wantRemoved.size()) << c.name;
    for (std::size_t i = 0; i < log.size(); ++i) {
      EXPECT_THAT(log[i], HasSubstr("INFO: Limpando relatório antigo: " + c.wantRemoved[i])) << c.name;
    }
  }
}

TEST(CleanupReports, UnreadableDirectoryIsOnlyLogged) {
  testing::TempDir dir;
  ::testing::internal::CaptureStderr();
  // The function returns nothing, so the single log line is the one sign of the failure; an
  // exception would fail the test.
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
  // Linux keeps a link to the running program here, which gives the expected path without relying
  // on how the tests were started.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const ReportSource source = NewSource(c.type, "1.2.3");
    const std::vector<std::string> log = lines(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(source.Type, c.wantType);
    EXPECT_EQ(source.FullPath, self.string());
    // Tied to the name of the test program: renaming that build target means changing this text.
    EXPECT_EQ(source.BinaryName, "test_report");
    EXPECT_EQ(source.ClientVersion, "1.2.3");
    if (c.wantLog.empty()) {
      EXPECT_TRUE(log.empty()) << c.type;
    } else {
      ASSERT_EQ(log.size(), 1u) << c.type;
      // Compares the end of the line, so whatever the logger puts before the message does not
      // matter as long as a blank separates them.
      EXPECT_THAT(log[0], ::testing::EndsWith(" " + c.wantLog));
    }
  }
}

}  // namespace
}  // namespace quorvane::report
