/*
 * Draws the diagnosis as a box that is open on the right, so its lines need no measuring or
 * padding. Parts without content are left out together with their headings.
 */
#include <fmt/format.h>

#include "presenter/sections.hpp"
#include "report/culprits.hpp"

namespace quorvane::presenter {

namespace {

// Evidence is taken from the front of the list; of seven entries the last two are not printed.
constexpr std::size_t kPrintedEvidence = 5;
constexpr std::string_view kTop = "┌─────────────────────────────── 🔎 DIAGNÓSTICO ───────────────────────────────\n";
constexpr std::string_view kBottom =
    "└──────────────────────────────────────────────────────────────────────────────\n";

}  // namespace

std::string formatDiagnosis(const std::optional<report::Diagnosis>& given) {
  // A report saved before the diagnosis existed has none to show.
  if (!given) return "";
  const report::Diagnosis& diagnosis = *given;
  std::string out = "\n" + std::string(kTop);
  out += fmt::format("│ {}\n", diagnosis.Summary);
  // A confidence figure is shown only when a culprit is named.
  if (diagnosis.Culprit != report::kUndetermined) out += fmt::format("│ Confiança: {} %\n", diagnosis.Confidence);
  const auto& evidence = diagnosis.Evidence;
  if (!evidence.empty()) out += "│ Evidências:\n";
  for (std::size_t i = 0; i < evidence.size() && i < kPrintedEvidence; ++i)
    out += fmt::format("│   • {}\n", evidence[i]);
  if (!diagnosis.AlsoSuspected.empty()) {
    // The names are joined with commas; while the text is still empty, the next name is the first
    // and gets no separator.
    std::string also;
    for (const std::string& code : diagnosis.AlsoSuspected)
      also += fmt::format("{}{}", also.empty() ? "" : ", ", report::CulpritName(code));
    out += fmt::format("│ Também suspeitos: {}\n", also);
  }
  for (const std::string& note : diagnosis.LabelNotes) out += fmt::format("│ ⚠️ {}\n", note);
  out += kBottom;
  return out;
}

}  // namespace quorvane::presenter
