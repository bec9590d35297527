#pragma once

#include <array>
#include <string_view>

namespace quorvane::diagnostics {

struct StepInfo {
  int Number;
  std::string_view ID;
  std::string_view Title;
};

// The eight steps in the order they run; the identifiers key timings, log and events.
inline constexpr std::array<StepInfo, 8> kSteps{{
    {0, "preflight", "--- [Etapa 0] Verificando Ferramentas do Sistema ---"},
    {1, "sysmetrics", "--- [Etapa 1] Coletando Métricas do Sistema Cliente ---"},
    {2, "nethealth", "--- [Etapa 2] Executando Diagnóstico de Rede Abrangente ---"},
    {3, "apphealth", "--- [Etapa 3] Testando Saúde das Aplicações (Teste Rápido) ---"},
    {4, "velocimetro_internet", "--- [Etapa 4] Teste de Performance / Velocímetro KAVRELO (via Internet) ---"},
    {5, "velocimetro_estadual", "--- [Etapa 5] Teste de Performance / Velocímetro KAVRELO (via Rede Estadual) ---"},
    {6, "public_speedtest",
     "--- [Etapa 6] Teste de Velocidade Velocímetro Internet (Público Speedtest.net by Ookla) ---"},
    {7, "deephealth", "--- [Etapa 7] Inspeção Profunda de Aplicações ---"},
}};

// The title of a step identifier; empty for an identifier that names no step.
constexpr std::string_view StepTitle(std::string_view stepID) {
  for (const StepInfo& step : kSteps) {
    if (step.ID == stepID) return step.Title;
  }
  return {};
}

}  // namespace quorvane::diagnostics
