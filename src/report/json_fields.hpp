/*
 * Ties each report record to its JSON object by pairing keys with pointers to members, so writing
 * and reading share one set of names. The lists hold no values: a walker applies each pointer to
 * the record at hand and reaches nested records through their own lists, from AnalyzedReport down.
 * A true third argument lets the writer leave that key out. The functions have deduced return
 * types and are only declared in report.hpp, so code that calls one must see its definition here
 * first. Renaming a member stops the build, while changing a key changes the document and leaves
 * older reports unmatched.
 */
#pragma once

// The JSON form of every report record: key, member and omission, in key order. Both the
// writer and the reader walk these lists; include this header only where a record is
// encoded or decoded.

#include <tuple>

#include "platform/json/fields.hpp"
#include "report/report.hpp"

namespace quorvane::report {

namespace json = ::quorvane::platform::json;

// A constexpr function is implicitly inline, so several source files can include these definitions
// without clashing at link time.
constexpr auto ReportSource::JSONFields() {
  // The tuple's type is deduced from its entries, so a key can be added or dropped without
  // touching the declaration in report.hpp.
  return std::tuple{
      json::Field{"type", &ReportSource::Type},
      json::Field{"binary_name", &ReportSource::BinaryName},
      json::Field{"full_path", &ReportSource::FullPath},
      json::Field{"client_version", &ReportSource::ClientVersion},
  };
}

// The client leaves this record empty, yet no entry may be left out, so the keys still appear in
// the document with default values.
constexpr auto GeoLocationInfo::JSONFields() {
  return std::tuple{
      json::Field{"full_label", &GeoLocationInfo::FullLabel},
      json::Field{"category", &GeoLocationInfo::Category},
      json::Field{"zabbix_ref_id", &GeoLocationInfo::ZabbixRefID},
      json::Field{"detected_ip", &GeoLocationInfo::DetectedIP},
      json::Field{"is_vpn", &GeoLocationInfo::IsVPN},
      json::Field{"is_multi_homed", &GeoLocationInfo::IsMultiHomed},
      json::Field{"isp", &GeoLocationInfo::ISP},
      json::Field{"city", &GeoLocationInfo::City},
      json::Field{"region", &GeoLocationInfo::Region},
      json::Field{"country", &GeoLocationInfo::Country},
      json::Field{"data_source", &GeoLocationInfo::DataSource},
      json::Field{"calculated_at", &GeoLocationInfo::CalculatedAt},
  };
}

// A step's error may be left out, but attempted and success are always written: false in both
// tells a step that never ran from one that ran and failed, which has attempted true and success
// false.
constexpr auto ExecutionStep::JSONFields() {
  return std::tuple{
      json::Field{"name", &ExecutionStep::Name},
      json::Field{"attempted", &ExecutionStep::Attempted},
      json::Field{"success", &ExecutionStep::Success},
      json::Field{"error", &ExecutionStep::Error, true},
  };
}

// With a single entry the deduction still gives a tuple of one field, not the bare field, so a
// walker handles this record like the longer ones.
constexpr auto ExecutionLog::JSONFields() { return std::tuple{json::Field{"steps", &ExecutionLog::Steps}}; }

// These keys repeat the members' capitalised names, unlike the snake_case of the records above.
// The reader falls back to ignoring case, but it does not bridge underscores: "canping" finds
// CanPing, "can_ping" does not and is skipped as unknown.
constexpr auto Capabilities::JSONFields() {
  return std::tuple{
      json::Field{"CanPing", &Capabilities::CanPing},
      json::Field{"CanTraceroute", &Capabilities::CanTraceroute},
      json::Field{"CanViewRoutes", &Capabilities::CanViewRoutes},
      json::Field{"CanGetMac", &Capabilities::CanGetMac},
      json::Field{"CanPowerShell", &Capabilities::CanPowerShell},
  };
}

// The two percentages differ in type, double for the processor and float for memory, so the memory
// share carries only about seven significant digits.
constexpr auto ProcessInfo::JSONFields() {
  return std::tuple{
      json::Field{"PID", &ProcessInfo::PID},
      json::Field{"Name", &ProcessInfo::Name},
      json::Field{"CPUPercent", &ProcessInfo::CPUPercent},
      json::Field{"MemoryPercent", &ProcessInfo::MemoryPercent},
  };
}

// Capitalised keys here and snake_case in the disk usage record below are both part of the saved
// format, so making them alike would stop saved reports from matching.
constexpr auto DiskIOStats::JSONFields() {
  return std::tuple{
      json::Field{"Device", &DiskIOStats::Device},
      json::Field{"Mountpoint", &DiskIOStats::Mountpoint},
      json::Field{"ReadMBs", &DiskIOStats::ReadMBs},
      json::Field{"WriteMBs", &DiskIOStats::WriteMBs},
      json::Field{"AvgReadLatencyMs", &DiskIOStats::AvgReadLatencyMs},
      json::Field{"AvgWriteLatencyMs", &DiskIOStats::AvgWriteLatencyMs},
  };
}

// The sizes are in gigabytes, as the keys say, and used_percent is stored as its own figure rather
// than worked out from the two sizes on reading. A report edited by hand can therefore hold a
// share that disagrees with them.
constexpr auto DiskUsageStats::JSONFields() {
  return std::tuple{
      json::Field{"path", &DiskUsageStats::Path},
      json::Field{"fstype", &DiskUsageStats::Fstype},
      json::Field{"total_gb", &DiskUsageStats::TotalGB},
      json::Field{"used_gb", &DiskUsageStats::UsedGB},
      json::Field{"used_percent", &DiskUsageStats::UsedPercent},
  };
}

// The process and disk lists are optional members without the omission flag, so a list that was
// never collected stays distinct in memory from one collected and found empty. Code that uses a
// decoded report must test each for a value first.
constexpr auto Metrics::JSONFields() {
  return std::tuple{
      json::Field{"OS", &Metrics::OS},
      json::Field{"Platform", &Metrics::Platform},
      json::Field{"PlatformVersion", &Metrics::PlatformVersion},
      json::Field{"Arch", &Metrics::Arch},
      json::Field{"Hostname", &Metrics::Hostname},
      json::Field{"HostID", &Metrics::HostID},
      json::Field{"IsVirtual", &Metrics::IsVirtual},
      json::Field{"VirtualizationSystem", &Metrics::VirtualizationSystem},
      json::Field{"CPUModel", &Metrics::CPUModel},
      json::Field{"CPUPhysicalCores", &Metrics::CPUPhysicalCores},
      json::Field{"CPULogicalCores", &Metrics::CPULogicalCores},
      json::Field{"CPUUsagePercent", &Metrics::CPUUsagePercent},
      json::Field{"MemoryUsagePercent", &Metrics::MemoryUsagePercent},
      json::Field{"TotalMemoryGB", &Metrics::TotalMemoryGB},
      json::Field{"UsedMemoryGB", &Metrics::UsedMemoryGB},
      json::Field{"TopCPUProcs", &Metrics::TopCPUProcs},
      json::Field{"TopMemProcs", &Metrics::TopMemProcs},
      json::Field{"DisksIO", &Metrics::DisksIO},
      json::Field{"DisksUsage", &Metrics::DisksUsage},
      json::Field{"AntivirusInfo", &Metrics::AntivirusInfo},
  };
}

// IPAddresses holds the prefix together with the address in one string, so a consumer has to split
// at the slash to get either part.
constexpr auto InterfaceInfo::JSONFields() {
  return std::tuple{
      json::Field{"Name", &InterfaceInfo::Name},
      json::Field{"MAC", &InterfaceInfo::MAC},
      json::Field{"IPAddresses", &InterfaceInfo::IPAddresses},
      json::Field{"IsUp", &InterfaceInfo::IsUp},
  };
}

// The server list sits inside an object of its own, so in the document it is reached as SystemDNS,
// then Servers. Flattening it would change the shape that saved reports have.
constexpr auto DNSInfo::JSONFields() { return std::tuple{json::Field{"Servers", &DNSInfo::Servers}}; }

// The four latency members hold nanoseconds although their keys name no unit. The speed-test
// records use milliseconds instead: a round trip of 20 ms is a count of 20000000 here and 20 in
// PingMs there.
constexpr auto PingResult::JSONFields() {
  return std::tuple{
      json::Field{"Target", &PingResult::Target},
      json::Field{"PacketsSent", &PingResult::PacketsSent},
      json::Field{"PacketsRecv", &PingResult::PacketsRecv},
      json::Field{"PacketLossPercent", &PingResult::PacketLossPercent},
      json::Field{"AvgLatency", &PingResult::AvgLatency},
      json::Field{"MinLatency", &PingResult::MinLatency},
      json::Field{"MaxLatency", &PingResult::MaxLatency},
      json::Field{"Jitter", &PingResult::Jitter},
  };
}

// Error has no omission flag, so a successful query still carries the key with an empty string.
// Test its content, not its presence, to tell whether the query failed.
constexpr auto DNSQueryResult::JSONFields() {
  return std::tuple{
      json::Field{"Domain", &DNSQueryResult::Domain},         json::Field{"Server", &DNSQueryResult::Server},
      json::Field{"LookupTime", &DNSQueryResult::LookupTime}, json::Field{"Addresses", &DNSQueryResult::Addresses},
      json::Field{"Error", &DNSQueryResult::Error},
  };
}

// A silent hop keeps its place in the list with an empty Address, and the key is still written.
// Dropping such entries would hide the gap in the path, though TTL would still give the position
// of the others.
constexpr auto TraceHop::JSONFields() {
  return std::tuple{
      json::Field{"TTL", &TraceHop::TTL},
      json::Field{"Address", &TraceHop::Address},
      json::Field{"Latency", &TraceHop::Latency},
      json::Field{"Success", &TraceHop::Success},
  };
}

// The metric may be left out. A missing key leaves the member at its default, so after reading, a
// route without a metric and one with metric 0 look the same.
constexpr auto RouteEntry::JSONFields() {
  return std::tuple{
      json::Field{"destination", &RouteEntry::Destination},
      json::Field{"gateway", &RouteEntry::Gateway},
      json::Field{"interface", &RouteEntry::Interface},
      json::Field{"metric", &RouteEntry::Metric, true},
  };
}

// EstadualReachable is deliberately not listed, as it lives in memory only. A decoded report
// therefore has it false whatever the run found, and code that works on a report read from a file
// must not rely on it. EstadualDivergency is listed and survives the round trip.
constexpr auto NetworkHealth::JSONFields() {
  return std::tuple{
      json::Field{"InterfaceInfo", &NetworkHealth::InterfaceInfo},
      json::Field{"SystemDNS", &NetworkHealth::SystemDNS},
      json::Field{"GatewayPing", &NetworkHealth::GatewayPing},
      json::Field{"TargetPings", &NetworkHealth::TargetPings},
      json::Field{"DNSQueries", &NetworkHealth::DNSQueries},
      json::Field{"Traceroutes", &NetworkHealth::Traceroutes},
      json::Field{"TracerouteMode", &NetworkHealth::TracerouteMode},
      json::Field{"TracerouteCmd", &NetworkHealth::TracerouteCmd},
      json::Field{"PingCmd", &NetworkHealth::PingCmd},
      json::Field{"RoutingTable", &NetworkHealth::RoutingTable},
      json::Field{"EstadualDivergency", &NetworkHealth::EstadualDivergency},
  };
}

// StatusCode, RedirectHost, FailedPhase, RemoteAddress and FailureKind come after the timing
// figures and are always written. An exchange that stopped in the TCP phase by refusal has
// StatusCode 0, FailedPhase "tcp" and FailureKind "refused"; one that got an answer has an empty
// FailureKind.
constexpr auto EndpointResult::JSONFields() {
  return std::tuple{
      json::Field{"URL", &EndpointResult::URL},
      json::Field{"IsSanityCheck", &EndpointResult::IsSanityCheck},
      json::Field{"Status", &EndpointResult::Status},
      json::Field{"Error", &EndpointResult::Error},
      json::Field{"TotalTime", &EndpointResult::TotalTime},
      json::Field{"DNSLookup", &EndpointResult::DNSLookup},
      json::Field{"TCPConnection", &EndpointResult::TCPConnection},
      json::Field{"TLSHandshake", &EndpointResult::TLSHandshake},
      json::Field{"ServerProcessing", &EndpointResult::ServerProcessing},
      json::Field{"ContentTransfer", &EndpointResult::ContentTransfer},
      json::Field{"StatusCode", &EndpointResult::StatusCode},
      json::Field{"RedirectHost", &EndpointResult::RedirectHost},
      json::Field{"FailedPhase", &EndpointResult::FailedPhase},
      json::Field{"RemoteAddress", &EndpointResult::RemoteAddress},
      json::Field{"FailureKind", &EndpointResult::FailureKind},
  };
}

// The phases have the same keys as in an endpoint's result, but the total is TotalDuration here
// and TotalTime there. A reader of both must not look for one name in the other.
constexpr auto TraceResult::JSONFields() {
  return std::tuple{
      json::Field{"TotalDuration", &TraceResult::TotalDuration},
      json::Field{"DNSLookup", &TraceResult::DNSLookup},
      json::Field{"TCPConnection", &TraceResult::TCPConnection},
      json::Field{"TLSHandshake", &TraceResult::TLSHandshake},
      json::Field{"ServerProcessing", &TraceResult::ServerProcessing},
      json::Field{"ContentTransfer", &TraceResult::ContentTransfer},
  };
}

// These are plain strings without omission flags, so a value the server did not supply is written
// as an empty string rather than being absent.
constexpr auto NetworkMetadata::JSONFields() {
  return std::tuple{
      json::Field{"detected_ip", &NetworkMetadata::DetectedIP},
      json::Field{"x_forwarded_for", &NetworkMetadata::XForwardedFor},
      json::Field{"x_real_ip", &NetworkMetadata::XRealIP},
      json::Field{"isp", &NetworkMetadata::ISP},
      json::Field{"asn", &NetworkMetadata::ASN},
      json::Field{"city", &NetworkMetadata::City},
      json::Field{"region", &NetworkMetadata::Region},
      json::Field{"country", &NetworkMetadata::Country},
      json::Field{"whois_source", &NetworkMetadata::WhoisSource},
  };
}

// The measurements use capitalised keys and the nested or diagnostic entries snake_case; Metadata
// is also the one member whose key, network_metadata, has a different name. The failures and
// under_load may be left out. A figure of 0 can mean that its phase failed, so read DownloadMbps
// together with download_failure.
constexpr auto SpeedResult::JSONFields() {
  return std::tuple{
      json::Field{"PingMs", &SpeedResult::PingMs},
      json::Field{"JitterMs", &SpeedResult::JitterMs},
      json::Field{"PacketLossPercent", &SpeedResult::PacketLossPercent},
      json::Field{"DownloadMbps", &SpeedResult::DownloadMbps},
      json::Field{"UploadMbps", &SpeedResult::UploadMbps},
      json::Field{"TotalDuration", &SpeedResult::TotalDuration},
      json::Field{"network_metadata", &SpeedResult::Metadata},
      json::Field{"latency_failure", &SpeedResult::LatencyFailure, true},
      json::Field{"download_failure", &SpeedResult::DownloadFailure, true},
      json::Field{"upload_failure", &SpeedResult::UploadFailure, true},
      json::Field{"under_load", &SpeedResult::UnderLoad, true},
  };
}

// SpeedResult above can point to its UnderLoad member before this list is defined, because taking
// a member's address does not need the nested list; only walking the record does. Both speed-test
// results use this list, so a changed key affects both. With download_probes_answered at 0, the
// download latencies of 0 mean no measurement, not an instant reply.
constexpr auto UnderLoad::JSONFields() {
  return std::tuple{
      json::Field{"download_latency_ms", &UnderLoad::DownloadLatencyMs},
      json::Field{"download_latency_p90_ms", &UnderLoad::DownloadLatencyP90Ms},
      json::Field{"upload_latency_ms", &UnderLoad::UploadLatencyMs},
      json::Field{"upload_latency_p90_ms", &UnderLoad::UploadLatencyP90Ms},
      json::Field{"download_loss_percent", &UnderLoad::DownloadLossPercent},
      json::Field{"upload_retransmit_percent", &UnderLoad::UploadRetransmitPercent},
      json::Field{"min_rtt_ms", &UnderLoad::MinRTTMs},
      json::Field{"smoothed_rtt_ms", &UnderLoad::SmoothedRTTMs},
      json::Field{"status", &UnderLoad::Status},
      json::Field{"download_probes_answered", &UnderLoad::DownloadProbesAnswered},
      json::Field{"upload_probes_answered", &UnderLoad::UploadProbesAnswered},
  };
}

// One list serves both the public and the state-network run; the keys in FullReport tell them
// apart. The trace and speed objects are always written, even when error says that the run failed,
// so partial measurements are kept.
constexpr auto VelocimetroResult::JSONFields() {
  return std::tuple{
      json::Field{"trace", &VelocimetroResult::Trace},
      json::Field{"speed", &VelocimetroResult::Speed},
      json::Field{"error", &VelocimetroResult::Error, true},
  };
}

constexpr auto ClientInfo::JSONFields() {
  return std::tuple{
      json::Field{"ip", &ClientInfo::IP},           json::Field{"isp", &ClientInfo::Isp},
      json::Field{"country", &ClientInfo::Country}, json::Field{"lat", &ClientInfo::Lat},
      json::Field{"lon", &ClientInfo::Lon},
  };
}

// Of the twelve entries, the first seven are always written and the last five may be left out.
// Error and the phase failures are separate: the phase keys place the failure under latency,
// download or upload, so ping_ms can be valid beside a download_failure.
constexpr auto PublicSpeedtestResult::JSONFields() {
  return std::tuple{
      json::Field{"client_metadata", &PublicSpeedtestResult::ClientMetadata},
      json::Field{"server_name", &PublicSpeedtestResult::ServerName},
      json::Field{"server_host", &PublicSpeedtestResult::ServerHost},
      json::Field{"ping_ms", &PublicSpeedtestResult::PingMs},
      json::Field{"jitter_ms", &PublicSpeedtestResult::JitterMs},
      json::Field{"download_mbps", &PublicSpeedtestResult::DownloadMbps},
      json::Field{"upload_mbps", &PublicSpeedtestResult::UploadMbps},
      json::Field{"error", &PublicSpeedtestResult::Error, true},
      json::Field{"latency_failure", &PublicSpeedtestResult::LatencyFailure, true},
      json::Field{"download_failure", &PublicSpeedtestResult::DownloadFailure, true},
      json::Field{"upload_failure", &PublicSpeedtestResult::UploadFailure, true},
      json::Field{"under_load", &PublicSpeedtestResult::UnderLoad, true},
  };
}

// A hit without an answer has status_code 0 and is_up false. body_match is kept apart from
// status_code, so a page that answers with the wrong content can be told from one that does not
// answer.
constexpr auto DeepHealthHitDetail::JSONFields() {
  return std::tuple{
      json::Field{"timestamp", &DeepHealthHitDetail::Timestamp},
      json::Field{"response_time_ms", &DeepHealthHitDetail::ResponseTimeMs},
      json::Field{"status_code", &DeepHealthHitDetail::StatusCode},
      json::Field{"body_match", &DeepHealthHitDetail::BodyMatch},
      json::Field{"is_up", &DeepHealthHitDetail::IsUp},
      json::Field{"error", &DeepHealthHitDetail::Error, true},
  };
}

// Each endpoint keeps its full list of hits, not totals; the counts and averages belong to the
// analysis record, which has its own list further down.
constexpr auto DeepHealthResult::JSONFields() {
  return std::tuple{
      json::Field{"url", &DeepHealthResult::URL},
      json::Field{"hits", &DeepHealthResult::Hits},
  };
}

// The error key is always written, so an answered probe has an empty string there. total_time is
// held in nanoseconds and, as in the ping record, the key does not say so.
constexpr auto ProxyProbe::JSONFields() {
  return std::tuple{
      json::Field{"url", &ProxyProbe::URL},
      json::Field{"status_code", &ProxyProbe::StatusCode},
      json::Field{"error", &ProxyProbe::Error},
      json::Field{"total_time", &ProxyProbe::TotalTime},
  };
}

// The variables entry carries names of environment variables, not their values, and there is no
// entry for a user name or password. Keep it so when adding keys, because this document is saved
// and uploaded. The probe may be left out when none was made.
constexpr auto ProxySettings::JSONFields() {
  return std::tuple{
      json::Field{"variables", &ProxySettings::Variables},
      json::Field{"host", &ProxySettings::Host},
      json::Field{"port", &ProxySettings::Port},
      json::Field{"probe", &ProxySettings::Probe, true},
  };
}

// Several keys differ from their members: SysMetrics is system_metrics, NetHealth is
// network_health and AppHealth is application_health. Search by key here when tracing a value from
// a saved file to the code. public_id and proxy alone may be left out.
constexpr auto FullReport::JSONFields() {
  return std::tuple{
      json::Field{"id", &FullReport::ID},
      json::Field{"public_id", &FullReport::PublicID, true},
      json::Field{"source", &FullReport::Source},
      json::Field{"geo_info", &FullReport::GeoInfo},
      json::Field{"timestamp", &FullReport::Timestamp},
      json::Field{"step_timings_ms", &FullReport::StepTimings},
      json::Field{"total_duration_ms", &FullReport::TotalDurationMs},
      json::Field{"execution_log", &FullReport::ExecutionLog},
      json::Field{"execution_score", &FullReport::ExecutionScore},
      json::Field{"preflight", &FullReport::Preflight},
      json::Field{"system_metrics", &FullReport::SysMetrics},
      json::Field{"network_health", &FullReport::NetHealth},
      json::Field{"application_health", &FullReport::AppHealth},
      json::Field{"public_velocimetro_result", &FullReport::PublicVelocimetroResult},
      json::Field{"estadual_velocimetro_result", &FullReport::EstadualVelocimetroResult},
      json::Field{"public_speedtest_result", &FullReport::PublicSpeedtestResult},
      json::Field{"deep_health_results", &FullReport::DeepHealthResults},
      json::Field{"proxy", &FullReport::Proxy, true},
  };
}

// The record contains itself through children, but this list only names the member, so the
// recursion follows the data and ends at nodes without children. The omission flag keeps such
// leaves from carrying a children key.
constexpr auto Issue::JSONFields() {
  return std::tuple{
      json::Field{"name", &Issue::Name},
      json::Field{"status", &Issue::Status},
      json::Field{"message", &Issue::Message},
      json::Field{"children", &Issue::Children, true},
  };
}

// An error may be left out but issues may not, so a healthy page shows an empty list. Check error
// as well before taking an empty list as good health.
constexpr auto Snapshot::JSONFields() {
  return std::tuple{
      json::Field{"step_id", &Snapshot::StepID},
      json::Field{"timestamp", &Snapshot::Timestamp},
      json::Field{"global_state", &Snapshot::GlobalState},
      json::Field{"error", &Snapshot::Error, true},
      json::Field{"issues", &Snapshot::Issues},
  };
}

// Detection, likelihood and label are stored separately, so a reader of the document gets the
// conclusion without applying the rules again; factors holds the reasons as text.
constexpr auto VPNAnalysisResult::JSONFields() {
  return std::tuple{
      json::Field{"is_detected", &VPNAnalysisResult::IsDetected},
      json::Field{"likelihood", &VPNAnalysisResult::Likelihood},
      json::Field{"factors", &VPNAnalysisResult::Factors},
      json::Field{"status", &VPNAnalysisResult::Status},
  };
}

// Error may be left out here, although the collected endpoint record always writes it. Each status
// label has its raw time beside it: ttfb_status goes with raw_server_processing, where the names
// do not match. The raw times are in nanoseconds.
constexpr auto AnalyzedEndpointResult::JSONFields() {
  return std::tuple{
      json::Field{"url", &AnalyzedEndpointResult::URL},
      json::Field{"overall_status", &AnalyzedEndpointResult::OverallStatus},
      json::Field{"error", &AnalyzedEndpointResult::Error, true},
      json::Field{"total_time", &AnalyzedEndpointResult::TotalTime},
      json::Field{"dns_lookup_status", &AnalyzedEndpointResult::DNSLookupStatus},
      json::Field{"tcp_connection_status", &AnalyzedEndpointResult::TCPConnectionStatus},
      json::Field{"tls_handshake_status", &AnalyzedEndpointResult::TLSHandshakeStatus},
      json::Field{"ttfb_status", &AnalyzedEndpointResult::TTFBStatus},
      json::Field{"raw_dns_lookup", &AnalyzedEndpointResult::RawDNSLookup},
      json::Field{"raw_tcp_connection", &AnalyzedEndpointResult::RawTCPConnection},
      json::Field{"raw_tls_handshake", &AnalyzedEndpointResult::RawTLSHandshake},
      json::Field{"raw_server_processing", &AnalyzedEndpointResult::RawServerProcessing},
  };
}

// The average and deviation are doubles while the minimum and maximum are whole milliseconds: hits
// of 10 and 15 ms average 12.5 between a minimum of 10 and a maximum of 15. JSON object keys must
// be strings, so both count maps are keyed by text: status 200 is counted under "200".
constexpr auto AnalyzedDeepHealthResult::JSONFields() {
  return std::tuple{
      json::Field{"url", &AnalyzedDeepHealthResult::URL},
      json::Field{"overall_status", &AnalyzedDeepHealthResult::OverallStatus},
      json::Field{"failure_summary", &AnalyzedDeepHealthResult::FailureSummary, true},
      json::Field{"total_hits", &AnalyzedDeepHealthResult::TotalHits},
      json::Field{"successful_hits", &AnalyzedDeepHealthResult::SuccessfulHits},
      json::Field{"failed_hits", &AnalyzedDeepHealthResult::FailedHits},
      json::Field{"avg_time_ms", &AnalyzedDeepHealthResult::AvgTimeMs},
      json::Field{"min_time_ms", &AnalyzedDeepHealthResult::MinTimeMs},
      json::Field{"max_time_ms", &AnalyzedDeepHealthResult::MaxTimeMs},
      json::Field{"std_dev_time_ms", &AnalyzedDeepHealthResult::StdDevTimeMs},
      json::Field{"status_code_counts", &AnalyzedDeepHealthResult::StatusCodeCounts},
      json::Field{"body_match_counts", &AnalyzedDeepHealthResult::BodyMatchCounts},
  };
}

// Nothing here may be left out, so a diagnosis that names no party still has its evidence,
// also_suspected and label_notes keys. Culprit holds a code from the table in culprits.hpp, or
// "none" or "undetermined", while Summary holds the text for people.
constexpr auto Diagnosis::JSONFields() {
  return std::tuple{
      json::Field{"culprit", &Diagnosis::Culprit},
      json::Field{"confidence", &Diagnosis::Confidence},
      json::Field{"summary", &Diagnosis::Summary},
      json::Field{"evidence", &Diagnosis::Evidence},
      json::Field{"also_suspected", &Diagnosis::AlsoSuspected},
      json::Field{"label_notes", &Diagnosis::LabelNotes},
  };
}

// Nearly all the members are labels of one string type, so the compiler accepts a key paired with
// the wrong member. Writing and reading would then make the same swap and a round trip would look
// right, while other readers of the document see the jitter label under latency. Check each pair
// by eye when editing.
constexpr auto AnalysisResults::JSONFields() {
  using A = AnalysisResults;
  // Only estadual_divergency_status and diagnosis may be left out. A report saved without a
  // diagnosis leaves that optional empty when read, so test it before use.
  return std::tuple{
      json::Field{"overall_status", &A::OverallStatus},
      json::Field{"cpu_status", &A::CPUStatus},
      json::Field{"memory_status", &A::MemoryStatus},
      json::Field{"disk_read_latency_status", &A::DiskReadLatencyStatus},
      json::Field{"disk_write_latency_status", &A::DiskWriteLatencyStatus},
      json::Field{"disk_usage_status", &A::DiskUsageStatus},
      json::Field{"gateway_ping_status", &A::GatewayPingStatus},
      json::Field{"rede_estadual_ping_status", &A::RedeEstadualPingStatus},
      json::Field{"internet_ping_status", &A::InternetPingStatus},
      json::Field{"rede_estadual_dns_status", &A::RedeEstadualDNSStatus},
      json::Field{"internet_dns_status", &A::InternetDNSStatus},
      json::Field{"system_dns_status", &A::SystemDNSStatus},
      json::Field{"estadual_connectivity_status", &A::EstadualConnectivityStatus},
      json::Field{"estadual_divergency_status", &A::EstadualDivergencyStatus, true},
      json::Field{"vpn_analysis", &A::VPNAnalysis},
      json::Field{"public_latency_status", &A::PublicLatencyStatus},
      json::Field{"public_jitter_status", &A::PublicJitterStatus},
      json::Field{"public_packet_loss_status", &A::PublicPacketLossStatus},
      json::Field{"public_ttfb_status", &A::PublicTTFBStatus},
      json::Field{"public_download_status", &A::PublicDownloadStatus},
      json::Field{"public_upload_status", &A::PublicUploadStatus},
      json::Field{"public_dns_lookup_status", &A::PublicDNSLookupStatus},
      json::Field{"public_tcp_connection_status", &A::PublicTCPConnectionStatus},
      json::Field{"public_tls_handshake_status", &A::PublicTLSHandshakeStatus},
      json::Field{"estadual_latency_status", &A::EstadualLatencyStatus},
      json::Field{"estadual_jitter_status", &A::EstadualJitterStatus},
      json::Field{"estadual_packet_loss_status", &A::EstadualPacketLossStatus},
      json::Field{"estadual_ttfb_status", &A::EstadualTTFBStatus},
      json::Field{"estadual_download_status", &A::EstadualDownloadStatus},
      json::Field{"estadual_upload_status", &A::EstadualUploadStatus},
      json::Field{"estadual_dns_lookup_status", &A::EstadualDNSLookupStatus},
      json::Field{"estadual_tcp_connection_status", &A::EstadualTCPConnectionStatus},
      json::Field{"estadual_tls_handshake_status", &A::EstadualTLSHandshakeStatus},
      json::Field{"public_speedtest_ping_status", &A::PublicSpeedtestPingStatus},
      json::Field{"public_speedtest_jitter_status", &A::PublicSpeedtestJitterStatus},
      json::Field{"public_speedtest_download_status", &A::PublicSpeedtestDownloadStatus},
      json::Field{"public_speedtest_upload_status", &A::PublicSpeedtestUploadStatus},
      json::Field{"deep_health_status", &A::DeepHealthStatus},
      json::Field{"app_health_analysis", &A::AppHealthAnalysis},
      json::Field{"deep_health_analysis", &A::DeepHealthAnalysis},
      json::Field{"high_cpu_processes", &A::HighCPUProcesses},
      json::Field{"high_memory_processes", &A::HighMemoryProcesses},
      json::Field{"infra_status", &A::InfraStatus},
      json::Field{"diagnosis", &A::Diagnosis, true},
  };
}

// This is the root that decoding starts from: collected data, judgement and status page stay in
// separate branches. The analysis can thus be replaced without touching what was measured.
constexpr auto AnalyzedReport::JSONFields() {
  return std::tuple{
      json::Field{"report", &AnalyzedReport::Report},
      json::Field{"analysis", &AnalyzedReport::Analysis},
      json::Field{"status_page", &AnalyzedReport::StatusPage},
  };
}

}  // namespace quorvane::report
