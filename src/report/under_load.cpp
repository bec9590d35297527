/*
 * Condenses the probe round trips and transport counters of a download and an upload into one
 * record. Each direction fills its own fields only if its rate is above zero, and the transport
 * figures also need the optional Transfer to be present. Both directions feed one running total,
 * from which the lowest round trip is read at the end.
 */
#include "report/under_load.hpp"

#include "common/latency_sampler.hpp"
#include "common/time.hpp"

namespace quorvane::report {

namespace {

// A zero or negative whole gives 0, so a transfer that counted nothing never divides by zero; 3 of
// 200 gives 1.5.
double percentOf(std::int64_t part, std::int64_t whole) {
  return whole <= 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole) * 100;
}

}  // namespace

std::optional<UnderLoad> SummarizeUnderLoad(double downloadMbps, const platform::http::TransferLoad& download,
                                            double uploadMbps, const platform::http::TransferLoad& upload) {
  const bool downloaded = downloadMbps > 0;
  const bool uploaded = uploadMbps > 0;
  if (!downloaded && !uploaded) return std::nullopt;
  UnderLoad record;
  std::optional<platform::http::TransportHealth> bothTransfers;  // for their lowest round trip
  if (downloaded) {
    const common::LatencySpread spread = common::Spread(download.RoundTrips);
    record.DownloadLatencyMs = spread.MedianMs;
    record.DownloadLatencyP90Ms = spread.P90Ms;
    record.DownloadProbesAnswered = static_cast<int>(download.RoundTrips.size());
    if (const auto& transfer = download.Transfer) {
      // Download loss is inferred from the receiving side: the share of incoming data segments
      // that came out of order.
      record.DownloadLossPercent = percentOf(transfer->OutOfOrderIn, transfer->DataSegmentsIn);
      platform::http::AddTo(bothTransfers, *transfer);
    }
  }
  if (uploaded) {
    const common::LatencySpread spread = common::Spread(upload.RoundTrips);
    record.UploadLatencyMs = spread.MedianMs;
    record.UploadLatencyP90Ms = spread.P90Ms;
    record.UploadProbesAnswered = static_cast<int>(upload.RoundTrips.size());
    if (const auto& transfer = upload.Transfer) {
      record.UploadRetransmitPercent = percentOf(transfer->BytesRetransmitted, transfer->BytesSent);
      // The smoothed round trip comes from the upload alone, so a download-only record leaves it
      // at its default.
      record.SmoothedRTTMs = common::WholeMicrosecondsAsMilliseconds(transfer->SmoothedRTT);
      platform::http::AddTo(bothTransfers, *transfer);
    }
  }
  if (bothTransfers) record.MinRTTMs = common::WholeMicrosecondsAsMilliseconds(bothTransfers->MinRTT);
  return record;
}

}  // namespace quorvane::report
