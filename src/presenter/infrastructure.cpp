#include <fmt/printf.h>

#include <array>
#include <utility>
#include <vector>

#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

// How a capture is named in the section: the run's bracketing captures, else the step's caption.
std::string_view captionOf(std::string_view captureID) {
  if (captureID == report::kStartCapture) return "Início da Execução";
  if (captureID == report::kEndCapture) return "Finalização do Teste";
  for (const report::StepInfo& step : report::kSteps) {
    if (step.ID == captureID) return step.Caption;
  }
  return captureID;
}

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
    out += fmt::sprintf("\n  [%s - %s]\n", captionOf(snapshot.StepID), snapshot.Timestamp.Clock());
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

// Depth first with a stack of its own: a captured tree may be thousands of levels deep.
void formatIssueTree(std::string& out, std::string_view indent, const report::Issue& root) {
  std::vector<std::pair<const report::Issue*, std::size_t>> pending = {{&root, 0}};
  while (!pending.empty()) {
    const auto [issue, depth] = pending.back();
    pending.pop_back();
    out += fmt::sprintf("%s%s%s %s (%s)\n", indent, std::string(2 * depth, ' '),
                        lookup(kStatusIcons, issue->Status, "❓"), issue->Name, issue->Status);
    for (auto child = issue->Children.rbegin(); child != issue->Children.rend(); ++child) {
      pending.emplace_back(&*child, depth + 1);
    }
  }
}

}  // namespace quorvane::presenter
