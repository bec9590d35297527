#pragma once

// The eight steps of a run: their numbers, identifiers and titles, in one table for the runner,
// the progress display, the analysis and the presenter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane::report {

enum class Step {
  Preflight,
  SysMetrics,
  NetHealth,
  AppHealth,
  VelocimetroInternet,
  VelocimetroEstadual,
  PublicSpeedtest,
  DeepHealth,
};

struct StepInfo {
  std::int64_t Number;
  // Keys the step timings, the execution log, the progress events and the status-page captures.
  std::string_view ID;
  // The progress display's line.
  std::string_view Title;
  // How the infrastructure section names the status-page capture taken for the step.
  std::string_view Caption;
};

// In the order the steps run; a step's number is its position.
inline constexpr std::array<StepInfo, 8> kSteps{{
    {0, "preflight", "--- [Etapa 0] Verificando Ferramentas do Sistema ---", "Etapa 0 - Verificação de Ferramentas"},
    {1, "sysmetrics", "--- [Etapa 1] Coletando Métricas do Sistema Cliente ---",
     "Etapa 1 - Coleta de Métricas de Sistema"},
    {2, "nethealth", "--- [Etapa 2] Executando Diagnóstico de Rede Abrangente ---", "Etapa 2 - Diagnóstico de Rede"},
    {3, "apphealth", "--- [Etapa 3] Testando Saúde das Aplicações (Teste Rápido) ---",
     "Etapa 3 - Teste Rápido de Aplicações"},
    {4, "velocimetro_internet", "--- [Etapa 4] Teste de Performance / Velocímetro KAVRELO (via Internet) ---",
     "Etapa 4 - Velocímetro KAVRELO (Internet)"},
    {5, "velocimetro_estadual", "--- [Etapa 5] Teste de Performance / Velocímetro KAVRELO (via Rede Estadual) ---",
     "Etapa 5 - Velocímetro KAVRELO (Estadual)"},
    {6, "public_speedtest",
     "--- [Etapa 6] Teste de Velocidade Velocímetro Internet (Público Speedtest.net by Ookla) ---",
     "Etapa 6 - Teste de Velocidade Público (Ookla)"},
    {7, "deephealth", "--- [Etapa 7] Inspeção Profunda de Aplicações ---", "Etapa 7 - Inspeção Profunda"},
}};

// The status-page captures that bracket the run.
inline constexpr std::string_view kStartCapture = "start";
inline constexpr std::string_view kEndCapture = "end";

constexpr const StepInfo& StepOf(Step step) { return kSteps[static_cast<std::size_t>(step)]; }
constexpr std::string_view StepID(Step step) { return StepOf(step).ID; }

// The title of a step identifier; empty for an identifier that names no step.
constexpr std::string_view StepTitle(std::string_view stepID) {
  for (const StepInfo& step : kSteps) {
    if (step.ID == stepID) return step.Title;
  }
  return {};
}

}  // namespace quorvane::report
