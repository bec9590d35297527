#include "report/storage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/file.hpp"
#include "common/log.hpp"
#include "common/temporary_file.hpp"
#include "common/temporary_names.hpp"
#include "platform/json/writer.hpp"
#include "platform/selfreplace/selfreplace.hpp"
#include "report/json_fields.hpp"

namespace quorvane::report {

namespace fs = std::filesystem;

namespace {

common::Error errorFrom(const std::error_code& ec, const fs::path& path, std::string_view op) {
  const common::ErrorKind kind =
      ec == std::errc::no_such_file_or_directory ? common::ErrorKind::NotFound : common::ErrorKind::Failure;
  return common::Errorf(kind, "%s %s: %s", op, path.string(), ec.message());
}

common::Error reportSystemError(const fs::path& path, std::string_view op) {
  return errorFrom(std::error_code(errno, std::generic_category()), path, op);
}

// A failure whose error holds the system's reason alone, said in the same form.
common::Error wrapSystemError(const common::Error& reason, const fs::path& path, std::string_view op) {
  return common::Errorf(reason.Kind(), "%s %s: %s", op, path.string(), reason.Message());
}

// A report file is named kReportPrefix, the session identifier and kReportSuffix; the fresh
// file of its save ".", that name, kTemporaryInfix and six letters or digits.
constexpr std::string_view kReportPrefix = "report-";
constexpr std::string_view kReportSuffix = ".json";
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr std::size_t kSessionIDDigits = 32;

std::string temporaryPrefix(const fs::path& path) {
  return "." + path.filename().string() + std::string(kTemporaryInfix);
}

// Puts the text in place of the file at path in one step: it goes whole to a fresh file
// beside it (mode 0600 from creation), locked until the rename so that another run's
// clean-up leaves it alone, and reaches the disk before the rename; the directory follows
// after it. A save cut short at any moment leaves the earlier file as it was. The fresh
// file's name begins with a dot, so the clean-up of reports never counts it as one.
common::Error replaceReportFile(const fs::path& path, std::string_view text) {
  const fs::path dir = path.parent_path();
  auto [fd, temporary, createErr] = common::CreateLockedTemporary(dir, temporaryPrefix(path));
  if (createErr) {
    if (temporary.empty()) return wrapSystemError(createErr, dir / (temporaryPrefix(path) + "XXXXXX"), "open");
    return wrapSystemError(createErr, temporary, "flock");
  }

  common::Error err;
  if (common::Error writeErr = common::WriteAll(fd.Get(), text)) {
    err = wrapSystemError(writeErr, temporary, "write");
  } else if (::fsync(fd.Get()) != 0) {
    err = reportSystemError(temporary, "fsync");
  } else if (common::RenameTemporaryFile(temporary, path.string()) != 0) {
    err = reportSystemError(path, "rename");
  }
  if (err) {
    common::RemoveTemporaryFile(temporary);
    return err;
  }
  fd = common::UniqueFd();  // flushed already: closing cannot lose bytes
  if (common::Error syncErr = common::SyncDirectory(dir)) return wrapSystemError(syncErr, dir, "fsync");
  return {};
}

// The names the client gives its reports: "report-", a session identifier of 32 lower-case
// hexadecimal digits, ".json". Any other name is the user's, whatever it looks like.
bool isReportFileName(std::string_view name) {
  if (name.size() != kReportPrefix.size() + kSessionIDDigits + kReportSuffix.size()) return false;
  if (!name.starts_with(kReportPrefix) || !name.ends_with(kReportSuffix)) return false;
  const std::string_view id = name.substr(kReportPrefix.size(), kSessionIDDigits);
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The fresh file of a save of one of the client's own reports.
bool isReportTemporaryName(std::string_view name) {
  const std::size_t reportEnd = 1 + kReportPrefix.size() + kSessionIDDigits + kReportSuffix.size();
  if (name.size() < reportEnd || !name.starts_with('.')) return false;
  const std::string_view report = name.substr(1, reportEnd - 1);
  return isReportFileName(report) && common::IsTemporaryName(name, temporaryPrefix(report));
}

struct ReportFile {
  fs::path Path;
  struct timespec Modified;
};

bool olderThan(const ReportFile& a, const ReportFile& b) {
  if (a.Modified.tv_sec != b.Modified.tv_sec) return a.Modified.tv_sec < b.Modified.tv_sec;
  return a.Modified.tv_nsec < b.Modified.tv_nsec;
}

}  // namespace

common::Result<std::string> Save(const AnalyzedReport& report) {
  std::error_code ec;
  const fs::path dir = fs::current_path(ec);
  if (ec) {
    return {"", common::Wrap(common::Error("getwd: " + ec.message()), "não foi possível obter o diretório atual")};
  }
  const fs::path path = dir / (std::string(kReportPrefix) + report.Report.ID + std::string(kReportSuffix));
  // Saves killed before their rename left their fresh files: complete copies nobody would see.
  common::RemoveUnlockedTemporaries(dir, isReportTemporaryName);

  common::Result<std::string> encoded = json::Encode(report, json::Form::Indented);
  if (encoded.Err) {
    return {"", common::Wrap(encoded.Err, "falha ao converter relatório para JSON")};
  }
  if (common::Error err = replaceReportFile(path, encoded.Value)) {
    return {"", common::Wrap(err, "falha ao salvar o arquivo de relatório")};
  }
  cleanupReports(dir, kReportsKept);
  return {path.string(), common::Error()};
}

void cleanupReports(const fs::path& dir, int keep) {
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  if (ec) {
    common::Logf("Erro ao ler diretório para limpeza: %s", errorFrom(ec, dir, "open").Message());
    return;
  }
  std::vector<ReportFile> files;
  for (const fs::directory_entry& entry : entries) {
    if (!isReportFileName(entry.path().filename().string())) continue;
    // The entry itself, not what a link points to: a link is a file to clean up.
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    files.push_back({entry.path(), info.st_mtim});
  }
  if (files.size() <= static_cast<std::size_t>(std::max(keep, 0))) return;

  std::sort(files.begin(), files.end(), olderThan);
  const std::size_t surplus = files.size() - static_cast<std::size_t>(std::max(keep, 0));
  for (std::size_t i = 0; i < surplus; ++i) {
    common::Logf("INFO: Limpando relatório antigo: %s\n", files[i].Path.filename().string());
    std::error_code ignored;  // a file that cannot be deleted stays; the next save tries again
    fs::remove(files[i].Path, ignored);
  }
}

ReportSource NewSource(std::string_view type, std::string_view clientVersion) {
  auto [executable, err] = platform::selfreplace::ExecutablePath();
  std::string path = executable.string();
  if (err) {
    common::Logf("AVISO: Falha ao obter o caminho do executável: %s",
                 common::Wrap(err, "readlink /proc/self/exe").Message());
    path = "unknown";
  }

  std::string sourceType(type);
  if (sourceType != "cli" && sourceType != "gui") {
    common::Logf("AVISO: Tipo de fonte de relatório desconhecido '%s', definindo como 'unknown'.", sourceType);
    sourceType = "unknown";
  }

  ReportSource source;
  source.Type = std::move(sourceType);
  source.BinaryName = path == "unknown" ? path : fs::path(path).filename().string();
  source.FullPath = std::move(path);
  source.ClientVersion = std::string(clientVersion);
  return source;
}

}  // namespace quorvane::report
