/*
 * Builds the text of step 3, the quick health test of the applications: a table, then details on
 * the endpoints that need attention. One pass over the endpoints fills both texts, and the table
 * is aligned only once it is complete, since column widths depend on its rows. endpointState
 * decides what the table shows and whether attentionEntry is called; both must get the same
 * sanityCheck flag, because it reverses the meaning of a failure.
 */
#include <fmt/printf.h>

#include "common/format.hpp"
#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

using report::AnalyzedEndpointResult;

// How one endpoint is shown in the table and whether it gets a detailed entry below it.
struct EndpointState {
  std::string text;
  bool needsAttention = false;
};

bool isDown(const AnalyzedEndpointResult& endpoint) { return endpoint.OverallStatus.find("DOWN") != std::string::npos; }

bool allPhasesGood(const AnalyzedEndpointResult& endpoint) {
  return endpoint.DNSLookupStatus == report::kGood && endpoint.TCPConnectionStatus == report::kGood &&
         endpoint.TLSHandshakeStatus == report::kGood && endpoint.TTFBStatus == report::kGood;
}

// The sanity-check endpoint names a host that must not resolve, so its failure is the good outcome.
EndpointState endpointState(const AnalyzedEndpointResult& endpoint, bool sanityCheck) {
  if (sanityCheck) return isDown(endpoint) ? EndpointState{"✅ CHECK", false} : EndpointState{"❌ ERROR", true};
  // Down is tested before the status code, so a text that holds "DOWN" counts as down whatever it
  // starts with.
  if (isDown(endpoint)) return {"❌ DOWN", true};
  // Only the start is compared: "200 OK" passes, while "404 Not Found" is shown as it stands after
  // the warning sign.
  if (!endpoint.OverallStatus.starts_with("200")) return {"⚠️ " + endpoint.OverallStatus, true};
  // A slow phase leaves the table at UP but still asks for a detailed entry.
  return {"✅ UP", !allPhasesGood(endpoint)};
}

std::string slowPhaseLine(std::string_view phase, std::chrono::nanoseconds duration, const std::string& label) {
  // A good phase gives no text, which lets attentionEntry join the four phases without testing
  // them.
  if (label == report::kGood) return "";
  return fmt::sprintf("    └─ %s Lento: %s %s\n", phase, common::FormatDuration(duration), label);
}

std::string attentionEntry(const AnalyzedEndpointResult& endpoint, bool sanityCheck) {
  // The caller gets here for the sanity check only when the endpoint answered, since a failed one
  // needs no attention.
  if (sanityCheck) {
    return fmt::sprintf("  [❌ ERRO SANE] %s\n", endpoint.URL) +
           "    └─ Motivo: O teste de sanidade deveria ter falhado, mas obteve sucesso.\n";
  }
  if (isDown(endpoint)) {
    return fmt::sprintf("  [❌ DOWN] %s\n", endpoint.URL) +
           fmt::sprintf("    └─ Motivo: %s\n", truncateAfter(endpoint.Error, 100));
  }
  // When the status is not 200 but the four phases are good, the heading line stands alone.
  return fmt::sprintf("  [⚠️ ATENÇÃO] %s\n", endpoint.URL) +
         slowPhaseLine("DNS", endpoint.RawDNSLookup, endpoint.DNSLookupStatus) +
         slowPhaseLine("TCP", endpoint.RawTCPConnection, endpoint.TCPConnectionStatus) +
         slowPhaseLine("TLS", endpoint.RawTLSHandshake, endpoint.TLSHandshakeStatus) +
         slowPhaseLine("TTFB", endpoint.RawServerProcessing, endpoint.TTFBStatus);
}

}  // namespace

std::string formatAppHealthResults(const std::optional<std::vector<AnalyzedEndpointResult>>& results,
                                   const StepTimings& timings, std::string_view sanityCheckURL) {
  const std::vector<AnalyzedEndpointResult>& endpoints = itemsOf(results);
  // The section is dropped only when the step has no time and there are no results; a step that
  // ran without results still prints the table's heading.
  if (!stepRan(timings, report::Step::AppHealth) && endpoints.empty()) return "";
  std::string out = fmt::sprintf("\n--- [Etapa 3] Resultado do Teste Rápido de Saúde das Aplicações %s ---\n",
                                 formatStepTime(timings, report::Step::AppHealth));

  std::string table = "ENDPOINT\tESTADO\tTTFB\tDNS\tTCP\tTLS\tTOTAL\n";
  table += "--------\t------\t----\t---\t---\t---\t-----\n";
  std::string attention;
  for (const AnalyzedEndpointResult& endpoint : endpoints) {
    // An empty sanityCheckURL means there is no such endpoint; without this test an endpoint with
    // an empty URL would match it.
    const bool sanityCheck = !sanityCheckURL.empty() && endpoint.URL == sanityCheckURL;
    const EndpointState state = endpointState(endpoint, sanityCheck);
    table += fmt::sprintf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", truncateWithin(endpoint.URL, 45), state.text,
                          millisecondsText(endpoint.RawServerProcessing), millisecondsText(endpoint.RawDNSLookup),
                          millisecondsText(endpoint.RawTCPConnection), millisecondsText(endpoint.RawTLSHandshake),
                          millisecondsText(endpoint.TotalTime));
    if (state.needsAttention) attention += attentionEntry(endpoint, sanityCheck);
  }
  out += platform::tabwriter::Align(table, kTableLayout);

  if (!attention.empty()) out += "\n  --- Análise Detalhada de Pontos de Atenção ---\n" + attention;
  out += kSectionRule;
  return out;
}

}  // namespace quorvane::presenter
