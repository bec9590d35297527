#include "cli/upload_mode.hpp"

#include <cstddef>

#include <fmt/format.h>

#include "cli/output.hpp"
#include "common/file.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "report/decode.hpp"
#include "report/upload.hpp"

namespace quorvane::cli {
namespace {

// Reports are tens of kilobytes; a file far beyond that is no report, and reading it whole
// (a device that never ends, a huge sparse file) would only exhaust the memory.
constexpr std::size_t kReportFileMaxBytes = 16 << 20;

int fatal(const std::string& message) {
  common::LogLine(message);
  return 1;
}

}  // namespace

common::Result<report::APIResponse> uploadReport(const config::Settings& settings,
                                                 const report::AnalyzedReport& analyzed) {
  return report::Upload(
      settings.ServerAPIURL, settings.APIKey, settings.ClientVersion, 0,
      [](const std::string& notice) { common::Logf("AVISO: %s", notice); }, analyzed);
}

int handleUploadMode(const config::Settings& settings, const std::string& path) {
  writeOut(fmt::format("INFO: Modo de Upload. Lendo arquivo: {}\n", common::TerminalText(path)));
  auto [text, readErr] = common::ReadWholeFile(path, kReportFileMaxBytes);
  if (readErr) return fatal("❌ ERRO: Não foi possível ler o arquivo: " + readErr.Message());

  auto [analyzed, decodeErr] = report::DecodeAnalyzedReport(text);
  if (decodeErr) return fatal("❌ ERRO: O arquivo não contém um relatório válido: " + decodeErr.Message());

  writeOut("INFO: Enviando relatório para o servidor central...\n");
  common::Result<report::APIResponse> uploaded = uploadReport(settings, analyzed);
  if (uploaded.Err) return fatal("❌ ERRO: Falha ao enviar o relatório: " + uploaded.Err.Message());
  writeOut(fmt::format("✅ {}\n", common::TerminalText(uploaded.Value.Message)));
  return 0;
}

}  // namespace quorvane::cli
