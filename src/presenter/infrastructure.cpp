#include <fmt/printf.h>

#include <array>
#include <utility>

#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kStepCaptions = {{
    {"start", "Início da Execução"},
    {"preflight", "Etapa 0 - Verificação de Ferramentas"},
    {"sysmetrics", "Etapa 1 - Coleta de Métricas de Sistema"},
    {"nethealth", "Etapa 2 - Diagnóstico de Rede"},
    {"apphealth", "Etapa 3 - Teste Rápido de Aplicações"},
    {"velocimetro_internet", "Etapa 4 - Velocímetro KAVRELO (Internet)"},
    {"velocimetro_estadual", "Etapa 5 - Velocímetro KAVRELO (Estadual)"},
    {"public_speedtest", "Etapa 6 - Teste de Velocidade Público (Ookla)"},
    {"deephealth", "Etapa 7 - Inspeção Profunda"},
    {"end", "Finalização do Teste"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kStatusIcons = {{
    {"operational", "📂"},
    {"OK", "📂"},
    {"Normal", "📂"},
    {"degraded", "⚠️"},
    {"average", "⚠️"},
    {"warning", "⚠️"},
    {"outage", "❌"},
    {"disaster", "❌"},
    {"high", "❌"},
    {"maintenance", "🔧"},
}};

// The table's value for `key`, or `fallback` when the key is not in it.
template <std::size_t N>
std::string_view lookup(const std::array<std::pair<std::string_view, std::string_view>, N>& table, std::string_view key,
                        std::string_view fallback) {
  for (const auto& [name, value] : table) {
    if (name == key) return value;
  }
  return fallback;
}

// The captures that have something to show: a collection error or unhealthy services.
std::string snapshotBlocks(const std::vector<report::Snapshot>& snapshots) {
  std::string out;
  for (const report::Snapshot& snapshot : snapshots) {
    if (snapshot.Error.empty() && snapshot.Issues.empty()) continue;
    out += fmt::sprintf("\n  [%s - %s]\n", lookup(kStepCaptions, snapshot.StepID, snapshot.StepID),
                        snapshot.Timestamp.Clock());
    if (!snapshot.Error.empty()) {
      out += fmt::sprintf("    ❌ Erro de Coleta: %s\n", snapshot.Error);
      continue;
    }
    for (const report::Issue& issue : snapshot.Issues) formatIssueTree(out, "    ", issue);
  }
  return out;
}

}  // namespace

std::string formatInfraStatus(const report::AnalyzedReport& analyzed) {
  const std::vector<report::Snapshot>& snapshots = itemsOf(analyzed.StatusPage);
  if (snapshots.empty()) return "";
  const report::StatusIndicator& status = analyzed.Analysis.InfraStatus;
  std::string out = "\n--- [Infraestrutura] Status dos Serviços (Status Page) ---\n";
  out += fmt::sprintf("  Status Geral: %s\n", status);
  if (status == report::kGood) {
    out += "  └─ Todos os serviços monitorados estavam operacionais durante o teste.\n";
  } else {
    const std::string blocks = snapshotBlocks(snapshots);
    out += blocks.empty() ? "  └─ Não foi possível detalhar os incidentes.\n" : blocks;
  }
  out += "--------------------------------------------------------------------------\n";
  return out;
}

void formatIssueTree(std::string& out, std::string_view indent, const report::Issue& issue) {
  out += fmt::sprintf("%s%s %s (%s)\n", indent, lookup(kStatusIcons, issue.Status, "❓"), issue.Name, issue.Status);
  const std::string childIndent = std::string(indent) + "  ";
  for (const report::Issue& child : issue.Children) formatIssueTree(out, childIndent, child);
}

}  // namespace quorvane::presenter
