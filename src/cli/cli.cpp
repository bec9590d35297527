#include "cli/cli.hpp"

#include <unistd.h>

#include <cstdio>
#include <thread>

#include <fmt/format.h>
#include <fmt/printf.h>

#include "analysis/analysis.hpp"
#include "cli/interruption.hpp"
#include "cli/options.hpp"
#include "cli/output.hpp"
#include "cli/progress_display.hpp"
#include "cli/run_inputs.hpp"
#include "cli/selection.hpp"
#include "cli/session.hpp"
#include "cli/update.hpp"
#include "cli/upload_mode.hpp"
#include "cli/wait_for_exit.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "config/config.hpp"
#include "diagnostics/diagnostics.hpp"
#include "presenter/presenter.hpp"
#include "report/storage.hpp"
#include "report/upload.hpp"
#include "selfupdater/selfupdater.hpp"

namespace quorvane::cli {
namespace {

// The update check and apply go to QUORVANE_SERVER_URL when it is set and not empty.
std::string chooseUpdateServerURL(const config::Settings& settings) {
  if (!settings.UpdateServerURL.empty()) {
    writeOut(fmt::format("INFO: Usando URL da variável de ambiente QUORVANE_SERVER_URL: {}\n",
                         common::TerminalText(settings.UpdateServerURL)));
    return settings.UpdateServerURL;
  }
  writeOut(fmt::format("INFO: Usando URL padrão: {}\n", common::TerminalText(settings.ServerAPIURL)));
  return settings.ServerAPIURL;
}

// The suite, with the progress display on a task of its own; returns once the last
// progress line is on the screen.
diagnostics::RunResult runWithProgress(const std::vector<std::int64_t>& steps,
                                       const diagnostics::SuiteConfig& suiteConfig) {
  common::Channel<diagnostics::Progress> queue(0);
  std::jthread display([&] { runProgressDisplay(queue, progressStyleFor(STDOUT_FILENO)); });
  diagnostics::RunResult result = diagnostics::Run(steps, queue, suiteConfig);
  // The run closed the queue: the display ends once it has printed the last line.
  display.join();
  return result;
}

// Sends the fresh report; the public identifier the server gives goes into the printed
// report only, the saved file stays as it was.
void uploadAfterRun(const config::Settings& settings, report::AnalyzedReport& analyzed) {
  writeOut("\nINFO: Enviando relatório recém-gerado para o servidor central...\n");
  common::Result<report::APIResponse> uploaded = uploadReport(settings, analyzed);
  if (uploaded.Err) {
    common::Logf("❌ ERRO: Falha ao enviar o relatório: %s", uploaded.Err.Message());
    return;
  }
  writeOut(fmt::format("✅ {}\n", common::TerminalText(uploaded.Value.Message)));
  if (!uploaded.Value.PublicID.empty()) analyzed.Report.PublicID = uploaded.Value.PublicID;
}

int runDiagnosis(const config::Settings& settings, const Options& options, const std::string& updateServerURL) {
  const std::vector<std::int64_t> steps = parseSteps(options.Steps);
  if (!steps.empty()) {
    writeOut("INFO: Modo de execução seletiva ativado. O envio do relatório foi desativado automaticamente.\n");
  }
  const bool uploadOff = options.DisableUpload || !steps.empty();
  if (checkAndApplyUpdate(updateServerURL, settings.ClientVersion, options.ForceUpdate)) return 0;

  const common::Result<std::string> session = generateSessionID();
  if (session.Err) {
    std::fputs(fmt::format("falha crítica ao gerar ID de sessão: {}\n", session.Err).c_str(), stderr);
    return 2;
  }
  writeOut(fmt::format("INFO: ID da Sessão de Teste: {}\n{}\n", session.Value, std::string(50, '-')));

  const diagnostics::RunResult run = runWithProgress(steps, makeSuiteConfig(settings, session.Value));
  report::AnalyzedReport analyzed = analysis::Analyze(makeAnalysisSettings(settings), run.Snapshots, run.Report);

  if (auto [path, err] = report::Save(analyzed); err) {
    common::Logf("WARN: Falha ao guardar o relatório: %s", err.Message());
  } else {
    writeOut(fmt::format("\n✅ Relatório de diagnóstico completo guardado em: {}\n", common::TerminalText(path)));
  }
  writeOut(fmt::sprintf("\n\n✅ Diagnóstico Concluído! Tempo Total de Execução: %.2fs\n",
                        static_cast<double>(analyzed.Report.TotalDurationMs) / 1000.0));
  if (uploadOff) {
    writeOut("\nINFO: Envio de relatório desativado pela flag --disable-upload.\n");
  } else {
    uploadAfterRun(settings, analyzed);
  }
  writeOut(presenter::FormatFullReport(makePresenterSettings(settings), analyzed) + "\n");

  if (!options.NoWait) waitForExit(stdin);
  return 0;
}

}  // namespace

int Main(int argc, char** argv) {
  // First, before any thread starts: every thread must leave the ending signals to its watcher.
  const InterruptionHandler interruption;
  const config::Settings& settings = config::Get();  // its warnings come before the banner
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedOptions parsed = parseOptions(args);
  // The version alone, without the banner, so that scripts can read it as it is.
  if (parsed.Result == ParsedOptions::Outcome::Version) {
    writeOut(fmt::format("Quorvane Cliente {}\n", settings.ClientVersion));
    return 0;
  }
  writeOut(fmt::format("INFO: Quorvane Cliente - Versão {}\n", settings.ClientVersion));
  selfupdater::RemoveStaleUpdateFiles();

  const std::string programName = common::TerminalText(argc > 0 ? argv[0] : "quorvane-cli");
  if (parsed.Result == ParsedOptions::Outcome::Help) {
    std::fputs(usageText(programName).c_str(), stderr);
    return 0;
  }
  if (parsed.Result == ParsedOptions::Outcome::Invalid) {
    std::fputs((common::TerminalText(parsed.Error) + "\n" + usageText(programName)).c_str(), stderr);
    return 2;
  }

  if (!parsed.Ignored.empty()) {
    std::string words;
    for (const std::string& word : parsed.Ignored) words += (words.empty() ? "" : " ") + word;
    common::Logf("AVISO: Argumentos ignorados (as opções terminam no primeiro argumento que não começa com '-'): %s",
                 words);
  }
  const std::string updateServerURL = chooseUpdateServerURL(settings);
  if (!parsed.Values.UploadReport.empty()) return handleUploadMode(settings, parsed.Values.UploadReport);
  return runDiagnosis(settings, parsed.Values, updateServerURL);
}

}  // namespace quorvane::cli
