#include "report/storage.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/file.hpp"
#include "common/log.hpp"
#include "common/temporary_files.hpp"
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

common::Error writeReportBytes(int fd, const fs::path& path, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return reportSystemError(path, "write");
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Puts the text in place of the file at path in one step: it goes whole to a fresh file
// beside it (mode 0600 from creation) and reaches the disk before the rename, so a save
// cut short at any moment leaves the earlier file as it was. The fresh file's name begins
// with a dot, so the clean-up never counts it as a report.
common::Error replaceReportFile(const fs::path& path, std::string_view text) {
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  // mkostemp creates with O_CREAT|O_EXCL and mode 0600: the name and the bytes are ours alone.
  // The name is recorded, so that a client ending on a signal mid-save removes the file.
  common::UniqueFd fd = common::CreateTemporaryFile(temporary);
  if (!fd) return reportSystemError(temporary, "open");

  common::Error err = writeReportBytes(fd.Get(), temporary, text);
  if (!err && ::fsync(fd.Get()) != 0) err = reportSystemError(temporary, "fsync");
  // A failed close can mean the bytes never reached the file.
  if (fd.Close() != 0 && !err) err = reportSystemError(temporary, "close");
  if (!err && common::RenameTemporaryFile(temporary, path.string()) != 0) err = reportSystemError(path, "rename");
  if (err) common::RemoveTemporaryFile(temporary);
  return err;
}

bool isReportFileName(const std::string& name) { return name.starts_with("report-") && name.ends_with(".json"); }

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
  const fs::path path = dir / ("report-" + report.Report.ID + ".json");

  json::EncodeResult encoded = json::Encode(report, json::Form::Indented);
  if (encoded.Err) {
    return {"", common::Wrap(encoded.Err, "falha ao converter relatório para JSON")};
  }
  if (common::Error err = replaceReportFile(path, encoded.Text)) {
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
