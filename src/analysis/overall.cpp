/*
 * Boils the finished labels down to an overall one, and the status page captures down to one for
 * the infrastructure. calculateOverallStatus reads its input from the same results it writes
 * OverallStatus to, so the labels it weighs must be set before the call. Both functions let the
 * worst finding win, however many good ones stand beside it.
 */
#include <algorithm>
#include <initializer_list>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"

namespace quorvane::analysis {

namespace {

bool anyTrue(std::initializer_list<bool> conditions) {
  return std::any_of(conditions.begin(), conditions.end(), [](bool c) { return c; });
}

// Takes pointers because an initializer_list of labels would copy each one; none may be null.
bool anyIs(std::initializer_list<const StatusIndicator*> labels, std::string_view value) {
  return std::any_of(labels.begin(), labels.end(), [&](const StatusIndicator* label) { return *label == value; });
}

}  // namespace

void calculateOverallStatus(AppVerdict app, AppVerdict deep, report::AnalysisResults& r) {
  // The state network's labels count only when it answered.
  const bool reachable = r.EstadualConnectivityStatus == kReachable;
  // Divergence replaces the reachable label too, so these labels are then ignored and the
  // divergence itself warns further down. The download is not in this list: a bad one on the state
  // network only warns.
  const bool estadualBad =
      reachable && anyIs({&r.EstadualPacketLossStatus, &r.EstadualTTFBStatus, &r.RedeEstadualPingStatus,
                          &r.RedeEstadualDNSStatus, &r.EstadualLatencyStatus, &r.EstadualJitterStatus},
                         kBad);
  // A download that was not graded good (failed, missing) is a warning of its own.
  const bool estadualWarned =
      reachable && (r.EstadualDownloadStatus != kGood ||
                    anyIs({&r.EstadualLatencyStatus, &r.EstadualTTFBStatus, &r.RedeEstadualPingStatus,
                           &r.RedeEstadualDNSStatus, &r.EstadualJitterStatus},
                          kWarning));

  // Processor and memory only warn; the gateway and the internet TTFB only count when bad.
  const bool bad = anyTrue({estadualBad, deep.Bad, app.Bad}) ||
                   anyIs({&r.DiskReadLatencyStatus, &r.DiskWriteLatencyStatus, &r.DiskUsageStatus, &r.GatewayPingStatus,
                          &r.InternetPingStatus, &r.InternetDNSStatus, &r.SystemDNSStatus, &r.PublicPacketLossStatus,
                          &r.PublicTTFBStatus, &r.PublicLatencyStatus, &r.PublicJitterStatus, &r.PublicDownloadStatus,
                          &r.PublicUploadStatus},
                         kBad);
  const bool warned =
      anyTrue(
          {deep.Warned, estadualWarned, app.Warned, r.VPNAnalysis.IsDetected, !r.EstadualDivergencyStatus.empty()}) ||
      anyIs({&r.CPUStatus, &r.MemoryStatus, &r.DiskReadLatencyStatus, &r.DiskWriteLatencyStatus, &r.DiskUsageStatus,
             &r.InternetPingStatus, &r.InternetDNSStatus, &r.SystemDNSStatus, &r.PublicLatencyStatus,
             &r.PublicPacketLossStatus, &r.PublicJitterStatus, &r.PublicDownloadStatus, &r.PublicUploadStatus},
            kWarning);

  // Both flags can be set at once, so bad is tested first: a bad disk label beside a processor
  // warning gives bad.
  if (bad) {
    r.OverallStatus = StatusIndicator(kBad);
  } else if (warned) {
    r.OverallStatus = StatusIndicator(kWarning);
  } else {
    r.OverallStatus = StatusIndicator(kGood);
  }
}

StatusIndicator analyzeInfrastructure(const std::vector<report::Snapshot>& snapshots) {
  // No capture means nothing is known, which is information and not good.
  if (snapshots.empty()) return StatusIndicator(kInfo);
  const auto seen = [&](std::string_view state) {
    return std::any_of(snapshots.begin(), snapshots.end(), [&](const auto& s) { return s.GlobalState == state; });
  };
  // Each test looks through all captures, so one "outage" among many "operational" ones is enough,
  // whatever its position.
  if (seen("outage")) return StatusIndicator(kBad);
  if (seen("degraded") || seen("unreachable")) return StatusIndicator(kWarning);
  if (seen("maintenance")) return StatusIndicator(kInfo);
  return StatusIndicator(kGood);
}

}  // namespace quorvane::analysis
