/*
 * Builds the parts of the report that surround the step sections, such as headers, footer,
 * execution failures and support box, and holds the two timing helpers for those sections. The
 * functions return finished text and share no state. locatorText serves the header, the support
 * box and the footer alike, so the user finds the same identifier in all three.
 */
#include <fmt/printf.h>

#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

// This text is also a marker: formatReportFooter searches the locator for it to learn that there
// is no public identifier, so locatorText must go on including it.
constexpr std::string_view kNoLocator = "Não disponível";
constexpr std::string_view kDoubleRule = "==========================================================================\n";

// What the user quotes to support: the server's public identifier, or a request to import
// the report by hand when the upload did not give one.
std::string locatorText(const report::FullReport& report) {
  if (!report.PublicID.empty()) return report.PublicID;
  return std::string(kNoLocator) + ". Solicite Importação Manual.";
}

std::string dateTimeText(const report::FullReport& report) { return report.Timestamp.RFC1123(); }

}  // namespace

bool stepRan(const StepTimings& timings, report::Step step) {
  const auto entry = timings.find(std::string(report::StepID(step)));
  // A time of zero counts as not run, just like a missing entry.
  return entry != timings.end() && entry->second != 0;
}

// Times are stored in milliseconds: 1530 becomes "(Executado em 1.53s)". Unlike stepRan, this
// tells a missing entry, which gives no text, from a zero, which is printed as 0.00s.
std::string formatStepTime(const StepTimings& timings, report::Step step) {
  const auto entry = timings.find(std::string(report::StepID(step)));
  if (entry == timings.end()) return "";
  return fmt::sprintf("(Executado em %.2fs)", static_cast<double>(entry->second) / 1000.0);
}

std::string formatPlatformHeader(const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  const std::string& version = report.Source.ClientVersion;
  const std::string header =
      fmt::sprintf("------ Quorvane (Versão %s) - Plataforma: %s / %s ------",
                   version.empty() ? "desconhecida" : version, report.SysMetrics.OS, report.SysMetrics.Arch);
  // The rule is as long as the header in bytes, not in characters.
  const std::string rule(header.size(), '-');
  return rule + "\n" + header + "\n" + rule + "\n\n";
}

std::string formatReportHeader(const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  // The status lines come from the analysis, while the identifiers, the time and the execution
  // score come from the report itself.
  std::string out = "=============== INICIO - RELATÓRIO DE DIAGNÓSTICO COMPLETO ===============\n";
  out += fmt::sprintf("ID do Teste    : %s\n", report.ID);
  out += fmt::sprintf("Localizador    : %s\n", locatorText(report));
  out += fmt::sprintf("Data/Hora      : %s\n", dateTimeText(report));
  out += fmt::sprintf("Status Geral   : %s\n", analyzed.Analysis.OverallStatus);
  out += fmt::sprintf("Execução       : %s (Testes realizados com sucesso técnico)\n", report.ExecutionScore);
  out += fmt::sprintf("Infraestrutura : %s (Status dos serviços monitorados)\n", analyzed.Analysis.InfraStatus);
  return out;
}

std::string formatExecutionErrors(const report::AnalyzedReport& analyzed) {
  std::string failures;
  for (const report::ExecutionStep& step : analyzed.Report.ExecutionLog.Steps) {
    // A step that was not attempted is no failure; only one that was tried without success is
    // listed.
    if (!step.Attempted || step.Success) continue;
    failures += fmt::sprintf("  ❌ Módulo '%s': %s\n", step.Name,
                             step.Error.empty() ? "Erro desconhecido na execução da etapa" : step.Error);
  }
  // The double rule ends the text in both cases, so the caller gets a closing line even when
  // nothing failed.
  if (failures.empty()) return std::string(kDoubleRule);
  return fmt::sprintf("\n[%s] FALHAS CRÍTICAS DE EXECUÇÃO DETECTADAS:\n", report::kWarning) + failures +
         "--------------------------------------------------------------------------\n" + std::string(kDoubleRule);
}

std::string formatSupportBox(const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  std::string out = "\n";
  out += "==================-----[ 🎧 SUPORTE TÉCNICO KAVRELO 🎧 ]-----==================\n";
  out += "\n";
  out += "Para agilizar seu atendimento, informe os seguintes dados ao abrir o chamado:\n";
  out += "\n";
  out += fmt::sprintf("  ┌─ Localizador : %s\n", locatorText(report));
  out += fmt::sprintf("  └─ Data/Hora   : %s\n", dateTimeText(report));
  out += "\n";
  // The count comes first and the character second; swapped, the two would convert silently and
  // give 61 letters "O".
  out += std::string(79, '=') + "\n";
  return out;
}

std::string formatReportFooter(const report::AnalyzedReport& analyzed) {
  const report::FullReport& report = analyzed.Report;
  // Kept in a variable because it is both printed and searched for the marker below.
  const std::string locator = locatorText(report);
  std::string out = "\n\n";
  out += "================= FIM - RELATÓRIO DE DIAGNÓSTICO COMPLETO ================\n";
  out += fmt::sprintf("Localizador    : %s\n", locator);
  // Without a locator the test identifier is the only thing the user can quote.
  if (locator.find(kNoLocator) != std::string::npos) out += fmt::sprintf("ID do Teste    : %s\n", report.ID);
  out += fmt::sprintf("Status Geral   : %s\n", analyzed.Analysis.OverallStatus);
  out += fmt::sprintf("Execução       : %s\n", report.ExecutionScore);
  out += fmt::sprintf("Infraestrutura : %s\n", analyzed.Analysis.InfraStatus);
  out += kDoubleRule;
  return out;
}

}  // namespace quorvane::presenter
