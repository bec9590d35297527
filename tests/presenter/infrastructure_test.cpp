/*
 * Checks the infrastructure section, which combines the overall label of the analysis with the
 * captures of the status page. The snapshot helper builds one capture, stamped 14:05:09; the tests
 * put captures and a label into an otherwise empty AnalyzedReport and look at what
 * formatInfraStatus returns. The icons of single issues are checked on formatIssueTree directly,
 * which appends to a string given by the caller.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "presenter/report_samples.hpp"
#include "presenter/sections.hpp"

namespace quorvane::presenter {
namespace {

const std::string kHeading = "\n--- [Infraestrutura] Status dos Serviços (Status Page) ---\n";
const std::string kRule = "--------------------------------------------------------------------------\n";

// 14:05:09 in the report's zone.
common::Time At140509() { return common::Time::FromUnix(1699981509, 0, -3 * 3600, "-03"); }

// GlobalState keeps its default, and Issues holds a list even when that list is empty, so a
// capture made with no error and no issues is one that found nothing to tell.
report::Snapshot snapshot(std::string step, std::string error, std::vector<report::Issue> issues) {
  report::Snapshot s;
  s.StepID = std::move(step);
  s.Timestamp = At140509();
  s.Error = std::move(error);
  s.Issues = std::move(issues);
  return s;
}

TEST(InfraSectionTest, SectionsByLabelAndCaptures) {
  // Three levels deep. In the issue tree case they are indented by 4, 6 and 8 spaces, two more for
  // each level.
  const report::Issue portals{"Portais", "Normal", "", {{"Portal X", "high", "", {{"Nó 3", "desconhecido", "", {}}}}}};
  struct Case {
    std::string name;
    std::string label;
    std::optional<std::vector<report::Snapshot>> snapshots;
    std::string want;
  };
  // No list and an empty list both give an empty section. A capture with neither error nor issues
  // prints no block, so "start" does not appear in the issue tree case. An error takes the place
  // of the issues: the end capture of the "status page down" case also holds portals, yet only its
  // error is printed.
  const std::vector<Case> cases = {
      {"no snapshots", "✅ Bom", std::nullopt, ""},
      {"empty snapshot list", "⚠️ Atenção", std::vector<report::Snapshot>{}, ""},
      {"status page not configured", "✅ Bom",
       std::vector<report::Snapshot>{snapshot("start", "", {}), snapshot("end", "", {})},
       kHeading +
           "  Status Geral: ✅ Bom\n"
           "  └─ Todos os serviços monitorados estavam operacionais durante o teste.\n" +
           kRule},
      {"status page down", "⚠️ Atenção",
       std::vector<report::Snapshot>{snapshot("start", "falha de conexão: recusada", {}),
                                     snapshot("end", "falha de conexão: recusada", {portals})},
       kHeading +
           "  Status Geral: ⚠️ Atenção\n"
           "\n  [Início da Execução - 14:05:09]\n"
           "    ❌ Erro de Coleta: falha de conexão: recusada\n"
           "\n  [Finalização do Teste - 14:05:09]\n"
           "    ❌ Erro de Coleta: falha de conexão: recusada\n" +
           kRule},
      {"issue tree", "❌ Ruim",
       std::vector<report::Snapshot>{snapshot("start", "", {}), snapshot("apphealth", "", {portals})},
       kHeading +
           "  Status Geral: ❌ Ruim\n"
           "\n  [Etapa 3 - Teste Rápido de Aplicações - 14:05:09]\n"
           "    📂 Portais (Normal)\n"
           "      ❌ Portal X (high)\n"
           "        ❓ Nó 3 (desconhecido)\n" +
           kRule},
      {"maintenance without issues", "ℹ️ Info", std::vector<report::Snapshot>{snapshot("start", "", {})},
       kHeading + "  Status Geral: ℹ️ Info\n  └─ Não foi possível detalhar os incidentes.\n" + kRule},
      {"unknown step shows its identifier", "⚠️ Atenção",
       std::vector<report::Snapshot>{snapshot("etapa_extra", "", {{"API", "degraded", "", {}}})},
       kHeading + "  Status Geral: ⚠️ Atenção\n\n  [etapa_extra - 14:05:09]\n    ⚠️ API (degraded)\n" +
           kRule},
  };
  // When captures exist but none has anything to print, the label picks the closing sentence: the
  // good label gives the line about operational services, and the maintenance label the one saying
  // that no incident could be detailed.
  for (const Case& c : cases) {
    report::AnalyzedReport analyzed;
    analyzed.Analysis.InfraStatus = c.label;
    analyzed.StatusPage = c.snapshots;
    EXPECT_EQ(formatInfraStatus(analyzed), c.want) << c.name;
  }
}

TEST(InfraSectionTest, StepCaptions) {
  const std::vector<std::pair<std::string, std::string>> captions = {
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
  };
  for (const auto& [step, caption] : captions) {
    report::AnalyzedReport analyzed;
    analyzed.Analysis.InfraStatus = "❌ Ruim";
    // The error "x" is needed because a capture without error or issues would print no caption to
    // look for.
    analyzed.StatusPage = std::vector<report::Snapshot>{snapshot(step, "x", {})};
    EXPECT_NE(formatInfraStatus(analyzed).find("\n  [" + caption + " - 14:05:09]\n"), std::string::npos) << step;
  }
}

// Statuses are matched exactly, with their case: "OK" gets the folder but "ok" the question mark,
// and "outage" the cross but "Outage" the question mark. An empty status is unknown as well and
// leaves empty parentheses.
TEST(InfraSectionTest, IssueIcons) {
  const std::vector<std::pair<std::string, std::string>> icons = {
      {"operational", "📂"},  {"OK", "📂"},     {"Normal", "📂"},   {"degraded", "⚠️"}, {"average", "⚠️"},
      {"warning", "⚠️"}, {"outage", "❌"}, {"disaster", "❌"}, {"high", "❌"},          {"maintenance", "🔧"},
      {"ok", "❓"},           {"Outage", "❓"}, {"", "❓"},
  };
  for (const auto& [status, icon] : icons) {
    std::string out;
    // The issue's message must not reach the text, and the given indent goes before the icon.
    formatIssueTree(out, "  ", {"Serviço", status, "mensagem não mostrada", {}});
    EXPECT_EQ(out, "  " + icon + " Serviço (" + status + ")\n") << status;
  }
}

}  // namespace
}  // namespace quorvane::presenter
