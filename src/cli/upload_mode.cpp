#include "cli/upload_mode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "cli/output.hpp"
#include "common/log.hpp"
#include "report/decode.hpp"
#include "report/upload.hpp"

namespace quorvane::cli {
namespace {

int fatal(const std::string& message) {
  common::LogLine(message);
  return 1;
}

std::pair<std::string, common::Error> readWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", common::Errorf("open %s: %s", path, std::strerror(errno))};
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int readErrno = errno;
      close(fd);
      return {"", common::Errorf("read %s: %s", path, std::strerror(readErrno))};
    }
  }
  close(fd);
  return {text, {}};
}

}  // namespace

report::UploadResult uploadReport(const config::Settings& settings, const report::AnalyzedReport& analyzed) {
  return report::Upload(
      settings.ServerAPIURL, settings.APIKey, settings.ClientVersion, 0,
      [](const std::string& notice) { common::Logf("AVISO: %s", notice); }, analyzed);
}

int handleUploadMode(const config::Settings& settings, const std::string& path) {
  writeOut(fmt::format("INFO: Modo de Upload. Lendo arquivo: {}\n", path));
  auto [text, readErr] = readWholeFile(path);
  if (readErr) return fatal("❌ ERRO: Não foi possível ler o arquivo: " + readErr.Message());

  auto [analyzed, decodeErr] = report::DecodeAnalyzedReport(text);
  if (decodeErr) return fatal("❌ ERRO: O arquivo não contém um relatório válido: " + decodeErr.Message());

  writeOut("INFO: Enviando relatório para o servidor central...\n");
  report::UploadResult uploaded = uploadReport(settings, analyzed);
  if (uploaded.Err) return fatal("❌ ERRO: Falha ao enviar o relatório: " + uploaded.Err.Message());
  writeOut(fmt::format("✅ {}\n", uploaded.Response.Message));
  return 0;
}

}  // namespace quorvane::cli
