/*
 * Writes the speed-test sections of the report: the two company tests, steps 4 and 5, and the
 * public one, step 6. For a company test the path picks the stored result, the step number and the
 * set of status labels, so both share one layout; its section is built from the request trace
 * followed by the link figures. The public test has its own layout and reads its labels straight
 * from the analysis. Both kinds add the same block on latency under load when that data is
 * present. A skipped test yields an empty string, and a failed one its heading and reason.
 */
#include <fmt/printf.h>

#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

using report::StatusIndicator;

// The brand of the public speed-test service, as its web domain reads.
constexpr std::string_view kPublicSpeedtestDomain = "Speedtest.net";

// The labels of one of the company's speed tests: through the internet or the state network.
struct SpeedLabels {
  // The members are references into the AnalysisResults given to speedLabels, so a SpeedLabels
  // must not outlive that object. The values are bound by position: a change to the member order
  // here has to be made in both lists of speedLabels too.
  const StatusIndicator& dnsLookup;
  const StatusIndicator& tcpConnection;
  const StatusIndicator& tlsHandshake;
  const StatusIndicator& ttfb;
  const StatusIndicator& latency;
  const StatusIndicator& jitter;
  const StatusIndicator& packetLoss;
  const StatusIndicator& download;
  const StatusIndicator& upload;
};

// Maps a path to its labels, so that the formatters below need no branch per line. Any path other
// than Internet gets the Estadual labels; a new SpeedPath value would need its own case here.
SpeedLabels speedLabels(SpeedPath path, const report::AnalysisResults& a) {
  if (path == SpeedPath::Internet) {
    return {a.PublicDNSLookupStatus,  a.PublicTCPConnectionStatus, a.PublicTLSHandshakeStatus,
            a.PublicTTFBStatus,       a.PublicLatencyStatus,       a.PublicJitterStatus,
            a.PublicPacketLossStatus, a.PublicDownloadStatus,      a.PublicUploadStatus};
  }
  return {a.EstadualDNSLookupStatus,  a.EstadualTCPConnectionStatus, a.EstadualTLSHandshakeStatus,
          a.EstadualTTFBStatus,       a.EstadualLatencyStatus,       a.EstadualJitterStatus,
          a.EstadualPacketLossStatus, a.EstadualDownloadStatus,      a.EstadualUploadStatus};
}

// The detected address decides whether the block appears: without it the other fields are dropped
// even if they are set. The city is shown only together with the ISP. The last line, a bare
// vertical bar, joins the block to the latency line that the caller adds next.
std::string identityLines(const report::NetworkMetadata& metadata) {
  if (metadata.DetectedIP.empty()) return "";
  std::string out = "  ├─ [Identidade da Conexão]\n";
  out += fmt::sprintf("  │    ├─ IP Detectado   : %s\n", metadata.DetectedIP);
  if (!metadata.ISP.empty()) out += fmt::sprintf("  │    ├─ ISP/Local      : %s - %s\n", metadata.ISP, metadata.City);
  if (!metadata.XRealIP.empty()) out += fmt::sprintf("  │    ├─ X-Real-IP      : %s\n", metadata.XRealIP);
  if (!metadata.XForwardedFor.empty()) {
    out += fmt::sprintf("  │    └─ X-Forwarded-For: %s\n", metadata.XForwardedFor);
  }
  return out + "  │\n";
}

// Why a phase failed, under the phase's lines; nothing when it did not.
std::string reasonLine(std::string_view branch, const std::string& failure) {
  if (failure.empty()) return "";
  // The caller passes the prefix that continues its tree: a vertical bar while more items follow,
  // blanks of the same width under the last one.
  return fmt::format("{}    └─ Motivo: {}\n", branch, failure);
}

// The link while the transfers kept it busy, below the rates it qualifies.
std::string underLoadLines(double idleMs, const report::UnderLoad& load) {
  // A transfer during which no probe answered has no latency to show, not a latency of zero.
  auto latency = [](int answered, double median, double p90) {
    // A median of 42.5 with a p90 of 80.25 gives "   42.50 ms (p90 80.25 ms)"; the width of 8
    // lines the figures up with those of the rows below.
    return answered > 0 ? fmt::sprintf("%8.2f ms (p90 %.2f ms)", median, p90) : std::string("sem resposta");
  };
  std::string out = "\n  --- Latência e TCP sob Carga ---\n";
  out += fmt::format("  ├─ Latência no Download : {}\n",
                     latency(load.DownloadProbesAnswered, load.DownloadLatencyMs, load.DownloadLatencyP90Ms));
  out += fmt::format("  ├─ Latência no Upload   : {}\n",
                     latency(load.UploadProbesAnswered, load.UploadLatencyMs, load.UploadLatencyP90Ms));
  // The increase is taken against the latency the caller measured on the idle link, the same
  // figure the section prints as its ping or latency.
  out += fmt::sprintf("  ├─ Aumento sob Carga    : %8.2f ms %s\n", load.IncreaseOverMs(idleMs), load.Status);
  out += fmt::sprintf("  ├─ Fora de Ordem (Down) : %8.1f %%\n", load.DownloadLossPercent);
  out += fmt::sprintf("  ├─ Retransmissão (Up)   : %8.1f %%\n", load.UploadRetransmitPercent);
  out += fmt::sprintf("  └─ RTT TCP (mín/suav.)  : %.2f / %.2f ms\n", load.MinRTTMs, load.SmoothedRTTMs);
  return out;
}

}  // namespace

// Builds the whole section for one path. The path must be the same in each call below, because it
// selects the result here and the labels in the two formatters; mixing them would put one test's
// verdict beside the other's numbers.
std::string formatVelocimetroResult(SpeedPath path, const StepTimings& timings,
                                    const report::AnalyzedReport& analyzed) {
  const bool internet = path == SpeedPath::Internet;
  const report::VelocimetroResult& result =
      internet ? analyzed.Report.PublicVelocimetroResult : analyzed.Report.EstadualVelocimetroResult;
  // This test has to come before the general error test: the skip mark is itself a non-empty Error
  // and would otherwise be printed as a failure reason.
  if (result.Error == report::kSkippedByUser) return "";
  std::string out = fmt::sprintf(
      "\n--- [Etapa %d] Resultados do Teste de Performance / Velocímetro KAVRELO (via %s) %s ---\n", internet ? 4 : 5,
      internet ? "Internet" : "Rede Estadual",
      formatStepTime(timings, internet ? report::Step::VelocimetroInternet : report::Step::VelocimetroEstadual));
  // A failure ends the section at its reason, without trace, rates or the closing rule.
  if (!result.Error.empty()) return out + fmt::sprintf("  └─ Motivo: %s\n", result.Error);
  out += formatTraceResults(path, result.Trace, analyzed.Analysis);
  out += formatSpeedTestResults(path, result.Speed, analyzed.Analysis);
  out += kSectionRule;
  return out;
}

// The phase times go through millisecondsText, which cuts them to whole milliseconds: 12.9 ms is
// shown as 12 ms, and a phase shorter than 1 ms as zero.
std::string formatTraceResults(SpeedPath path, const report::TraceResult& trace,
                               const report::AnalysisResults& analysis) {
  const SpeedLabels labels = speedLabels(path, analysis);
  std::string out = "\n  --- Diagnóstico de Requisição (Trace) ---\n";
  out +=
      fmt::sprintf("  ├─ Resolução DNS               : %s %s\n", millisecondsText(trace.DNSLookup), labels.dnsLookup);
  out += fmt::sprintf("  ├─ Conexão TCP                 : %s %s\n", millisecondsText(trace.TCPConnection),
                      labels.tcpConnection);
  out += fmt::sprintf("  ├─ Handshake TLS               : %s %s\n", millisecondsText(trace.TLSHandshake),
                      labels.tlsHandshake);
  out += fmt::sprintf("  └─ Processamento Servidor (TTFB): %s %s\n", millisecondsText(trace.ServerProcessing),
                      labels.ttfb);
  return out;
}

std::string formatSpeedTestResults(SpeedPath path, const report::SpeedResult& speed,
                                   const report::AnalysisResults& analysis) {
  const SpeedLabels labels = speedLabels(path, analysis);
  std::string out = "\n  --- Teste de Performance de Link (Velocímetro) ---\n";
  out += identityLines(speed.Metadata);
  out += fmt::sprintf("  ├─ Latência      : %8.2f ms %s\n", speed.PingMs, labels.latency);
  out += fmt::sprintf("  ├─ Jitter        : %8.2f ms %s\n", speed.JitterMs, labels.jitter);
  out += fmt::sprintf("  ├─ Perda (Falhas): %8.1f %% %s\n", speed.PacketLossPercent, labels.packetLoss);
  // One failure text covers the three lines above it, since latency, jitter and loss come from the
  // same phase. The download and upload have their own.
  out += reasonLine("  │", speed.LatencyFailure);
  out += fmt::sprintf("  ├─ Download      : %8.2f Mbps %s\n", speed.DownloadMbps, labels.download);
  out += reasonLine("  │", speed.DownloadFailure);
  out += fmt::sprintf("  └─ Upload        : %8.2f Mbps %s\n", speed.UploadMbps, labels.upload);
  // Upload is the last branch, so its reason is indented with blanks; a vertical bar here would
  // point to an item that does not follow.
  out += reasonLine("   ", speed.UploadFailure);
  // The block is optional and is left out when nothing was recorded under load. It opens its own
  // heading, so the tree above is already closed.
  if (speed.UnderLoad) out += underLoadLines(speed.PingMs, *speed.UnderLoad);
  return out;
}

std::string formatPublicSpeedtest(const StepTimings& timings, const report::AnalyzedReport& analyzed) {
  const report::PublicSpeedtestResult& result = analyzed.Report.PublicSpeedtestResult;
  if (result.Error == report::kSkippedByUser) return "";
  // A step without a timing is left out unless a server host was recorded, which shows that the
  // test got as far as choosing a server. An error with neither timing nor host therefore prints
  // nothing.
  if (!stepRan(timings, report::Step::PublicSpeedtest) && result.ServerHost.empty()) return "";
  const report::AnalysisResults& analysis = analyzed.Analysis;
  std::string out =
      fmt::sprintf("\n--- [Etapa 6] Resultados do Teste Velocímetro Internet Público (%s by Ookla) %s ---\n",
                   kPublicSpeedtestDomain, formatStepTime(timings, report::Step::PublicSpeedtest));
  // A failed test shows its reason alone, even if some figures were measured before the failure.
  // Unlike the company tests, it still ends with the closing rule.
  if (!result.Error.empty()) return out + fmt::sprintf("  └─ Motivo: %s\n", result.Error) + std::string(kSectionRule);

  const report::ClientInfo& client = result.ClientMetadata;
  out += "  --- Informações da Conexão ---\n";
  out += fmt::sprintf("  ├─ IP Público   :  %s\n", client.IP);
  out += fmt::sprintf("  ├─ Provedor     :  %s\n", client.Isp);
  out += fmt::sprintf("  ├─ País         :  %s\n", client.Country);
  out += fmt::sprintf("  ├─ Localização  :  %s, %s (Lat/Lon)\n", client.Lat, client.Lon);
  out += fmt::sprintf("  └─ Servidor     :  %s (%s)\n", result.ServerName, result.ServerHost);
  out += "\n  --- Resultados do Teste ---\n";
  out += fmt::sprintf("  ├─ Ping         : %8.2f ms %s\n", result.PingMs, analysis.PublicSpeedtestPingStatus);
  out += fmt::sprintf("  ├─ Jitter       : %8.2f ms %s\n", result.JitterMs, analysis.PublicSpeedtestJitterStatus);
  out +=
      fmt::sprintf("  ├─ Download     : %8.2f Mbps %s\n", result.DownloadMbps, analysis.PublicSpeedtestDownloadStatus);
  out += fmt::sprintf("  └─ Upload       : %8.2f Mbps %s\n", result.UploadMbps, analysis.PublicSpeedtestUploadStatus);
  // The public test's own ping serves as the idle baseline here, not the latency of a company
  // test.
  if (result.UnderLoad) out += underLoadLines(result.PingMs, *result.UnderLoad);
  out += kSectionRule;
  return out;
}

}  // namespace quorvane::presenter
