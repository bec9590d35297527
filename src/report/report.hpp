#pragma once

// The report document: everything one run collected (FullReport and each step's
// record), the analysis block, and the status-page snapshots. Each record lists its
// JSON members once in JSONFields(); the order there is the order of the keys.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "common/time.hpp"
#include "platform/json/json.hpp"

namespace quorvane::report {

namespace json = ::quorvane::platform::json;
using std::chrono::nanoseconds;

// ---------------------------------------------------------------------------
// Collected results
// ---------------------------------------------------------------------------

// The error of a step's record when the user's step selection left the step out.
inline constexpr std::string_view kSkippedByUser = "Etapa ignorada pelo usuário";

struct ReportSource {
  std::string Type;  // "cli", "gui" or "unknown"
  std::string BinaryName;
  std::string FullPath;
  std::string ClientVersion;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"type", &ReportSource::Type},
        json::Field{"binary_name", &ReportSource::BinaryName},
        json::Field{"full_path", &ReportSource::FullPath},
        json::Field{"client_version", &ReportSource::ClientVersion},
    };
  }
};

// Declared for the server's use; the client leaves it empty.
struct GeoLocationInfo {
  std::string FullLabel;
  std::string Category;
  std::string ZabbixRefID;
  std::string DetectedIP;
  bool IsVPN = false;
  bool IsMultiHomed = false;
  std::string ISP;
  std::string City;
  std::string Region;
  std::string Country;
  std::string DataSource;
  common::Time CalculatedAt;

  static constexpr auto JSONFields() {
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
};

struct ExecutionStep {
  std::string Name;
  bool Attempted = false;
  bool Success = false;
  std::string Error;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"name", &ExecutionStep::Name},
        json::Field{"attempted", &ExecutionStep::Attempted},
        json::Field{"success", &ExecutionStep::Success},
        json::Field{"error", &ExecutionStep::Error, true},
    };
  }
};

struct ExecutionLog {
  std::vector<ExecutionStep> Steps;  // always written, [] before the first step

  static constexpr auto JSONFields() {
    return std::tuple{json::Field{"steps", &ExecutionLog::Steps}};
  }
};

struct Capabilities {
  bool CanPing = false;
  bool CanTraceroute = false;
  bool CanViewRoutes = false;
  bool CanGetMac = false;
  bool CanPowerShell = false;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"CanPing", &Capabilities::CanPing},
        json::Field{"CanTraceroute", &Capabilities::CanTraceroute},
        json::Field{"CanViewRoutes", &Capabilities::CanViewRoutes},
        json::Field{"CanGetMac", &Capabilities::CanGetMac},
        json::Field{"CanPowerShell", &Capabilities::CanPowerShell},
    };
  }
};

struct ProcessInfo {
  std::int32_t PID = 0;
  std::string Name;
  double CPUPercent = 0;
  float MemoryPercent = 0;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"PID", &ProcessInfo::PID},
        json::Field{"Name", &ProcessInfo::Name},
        json::Field{"CPUPercent", &ProcessInfo::CPUPercent},
        json::Field{"MemoryPercent", &ProcessInfo::MemoryPercent},
    };
  }
};

struct DiskIOStats {
  std::string Device;
  std::string Mountpoint;
  double ReadMBs = 0;
  double WriteMBs = 0;
  double AvgReadLatencyMs = 0;
  double AvgWriteLatencyMs = 0;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"Device", &DiskIOStats::Device},
        json::Field{"Mountpoint", &DiskIOStats::Mountpoint},
        json::Field{"ReadMBs", &DiskIOStats::ReadMBs},
        json::Field{"WriteMBs", &DiskIOStats::WriteMBs},
        json::Field{"AvgReadLatencyMs", &DiskIOStats::AvgReadLatencyMs},
        json::Field{"AvgWriteLatencyMs", &DiskIOStats::AvgWriteLatencyMs},
    };
  }
};

struct DiskUsageStats {
  std::string Path;
  std::string Fstype;
  double TotalGB = 0;
  double UsedGB = 0;
  double UsedPercent = 0;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"path", &DiskUsageStats::Path},
        json::Field{"fstype", &DiskUsageStats::Fstype},
        json::Field{"total_gb", &DiskUsageStats::TotalGB},
        json::Field{"used_gb", &DiskUsageStats::UsedGB},
        json::Field{"used_percent", &DiskUsageStats::UsedPercent},
    };
  }
};

struct Metrics {
  std::string OS;
  std::string Platform;
  std::string PlatformVersion;
  std::string Arch;
  std::string Hostname;
  std::string HostID;
  bool IsVirtual = false;
  std::string VirtualizationSystem;
  std::string CPUModel;
  std::int64_t CPUPhysicalCores = 0;
  std::int64_t CPULogicalCores = 0;
  double CPUUsagePercent = 0;
  double MemoryUsagePercent = 0;
  double TotalMemoryGB = 0;
  double UsedMemoryGB = 0;
  std::optional<std::vector<ProcessInfo>> TopCPUProcs;
  std::optional<std::vector<ProcessInfo>> TopMemProcs;
  std::optional<std::vector<DiskIOStats>> DisksIO;
  std::optional<std::vector<DiskUsageStats>> DisksUsage;
  std::string AntivirusInfo;

  static constexpr auto JSONFields() {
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
};

struct InterfaceInfo {
  std::string Name;
  std::string MAC;
  std::optional<std::vector<std::string>> IPAddresses;  // "address/prefix"
  bool IsUp = false;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"Name", &InterfaceInfo::Name},
        json::Field{"MAC", &InterfaceInfo::MAC},
        json::Field{"IPAddresses", &InterfaceInfo::IPAddresses},
        json::Field{"IsUp", &InterfaceInfo::IsUp},
    };
  }
};

struct DNSInfo {
  std::optional<std::vector<std::string>> Servers;

  static constexpr auto JSONFields() {
    return std::tuple{json::Field{"Servers", &DNSInfo::Servers}};
  }
};

struct PingResult {
  std::string Target;
  std::int64_t PacketsSent = 0;
  std::int64_t PacketsRecv = 0;
  double PacketLossPercent = 0;
  nanoseconds AvgLatency{0};
  nanoseconds MinLatency{0};
  nanoseconds MaxLatency{0};
  nanoseconds Jitter{0};

  static constexpr auto JSONFields() {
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
};

struct DNSQueryResult {
  std::string Domain;
  std::string Server;
  nanoseconds LookupTime{0};
  std::optional<std::vector<std::string>> Addresses;
  std::string Error;  // always written, "" on success

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"Domain", &DNSQueryResult::Domain},
        json::Field{"Server", &DNSQueryResult::Server},
        json::Field{"LookupTime", &DNSQueryResult::LookupTime},
        json::Field{"Addresses", &DNSQueryResult::Addresses},
        json::Field{"Error", &DNSQueryResult::Error},
    };
  }
};

struct TraceHop {
  std::int64_t TTL = 0;
  std::string Address;  // "" for a silent hop
  nanoseconds Latency{0};
  bool Success = false;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"TTL", &TraceHop::TTL},
        json::Field{"Address", &TraceHop::Address},
        json::Field{"Latency", &TraceHop::Latency},
        json::Field{"Success", &TraceHop::Success},
    };
  }
};

struct RouteEntry {
  std::string Destination;
  std::string Gateway;
  std::string Interface;
  std::int64_t Metric = 0;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"destination", &RouteEntry::Destination},
        json::Field{"gateway", &RouteEntry::Gateway},
        json::Field{"interface", &RouteEntry::Interface},
        json::Field{"metric", &RouteEntry::Metric, true},
    };
  }
};

struct NetworkHealth {
  std::optional<std::vector<report::InterfaceInfo>> InterfaceInfo;
  DNSInfo SystemDNS;
  PingResult GatewayPing;
  std::optional<std::vector<PingResult>> TargetPings;
  std::optional<std::vector<DNSQueryResult>> DNSQueries;
  // Only targets that yielded at least one hop get an entry.
  std::optional<std::map<std::string, std::vector<TraceHop>>> Traceroutes;
  std::string TracerouteMode;  // "sequential" or "skipped"
  std::string TracerouteCmd;
  std::string PingCmd;
  std::optional<std::vector<RouteEntry>> RoutingTable;
  // Result of the state-network pre-test; kept in memory only, never written.
  bool isEstadualReachable = false;
  bool EstadualDivergency = false;

  static constexpr auto JSONFields() {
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
};

// One quick-check endpoint.
struct EndpointResult {
  std::string URL;
  bool IsSanityCheck = false;
  std::string Status;
  std::string Error;  // always written
  nanoseconds TotalTime{0};
  nanoseconds DNSLookup{0};
  nanoseconds TCPConnection{0};
  nanoseconds TLSHandshake{0};
  nanoseconds ServerProcessing{0};
  nanoseconds ContentTransfer{0};

  static constexpr auto JSONFields() {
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
    };
  }
};

// HTTP phase times of one traced request.
struct TraceResult {
  nanoseconds TotalDuration{0};
  nanoseconds DNSLookup{0};
  nanoseconds TCPConnection{0};
  nanoseconds TLSHandshake{0};
  nanoseconds ServerProcessing{0};
  nanoseconds ContentTransfer{0};

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"TotalDuration", &TraceResult::TotalDuration},
        json::Field{"DNSLookup", &TraceResult::DNSLookup},
        json::Field{"TCPConnection", &TraceResult::TCPConnection},
        json::Field{"TLSHandshake", &TraceResult::TLSHandshake},
        json::Field{"ServerProcessing", &TraceResult::ServerProcessing},
        json::Field{"ContentTransfer", &TraceResult::ContentTransfer},
    };
  }
};

// What the speed-test server saw of the client.
struct NetworkMetadata {
  std::string DetectedIP;
  std::string XForwardedFor;
  std::string XRealIP;
  std::string ISP;
  std::string ASN;
  std::string City;
  std::string Region;
  std::string Country;
  std::string WhoisSource;

  static constexpr auto JSONFields() {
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
};

// The measurements of the company's speed-test protocol (velocimetro Result).
struct SpeedResult {
  double PingMs = 0;
  double JitterMs = 0;
  double PacketLossPercent = 0;
  double DownloadMbps = 0;
  double UploadMbps = 0;
  nanoseconds TotalDuration{0};
  NetworkMetadata Metadata;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"PingMs", &SpeedResult::PingMs},
        json::Field{"JitterMs", &SpeedResult::JitterMs},
        json::Field{"PacketLossPercent", &SpeedResult::PacketLossPercent},
        json::Field{"DownloadMbps", &SpeedResult::DownloadMbps},
        json::Field{"UploadMbps", &SpeedResult::UploadMbps},
        json::Field{"TotalDuration", &SpeedResult::TotalDuration},
        json::Field{"network_metadata", &SpeedResult::Metadata},
    };
  }
};

struct VelocimetroResult {
  TraceResult Trace;
  SpeedResult Speed;
  std::string Error;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"trace", &VelocimetroResult::Trace},
        json::Field{"speed", &VelocimetroResult::Speed},
        json::Field{"error", &VelocimetroResult::Error, true},
    };
  }
};

struct ClientInfo {
  std::string IP;
  std::string Isp;
  std::string Country;
  std::string Lat;
  std::string Lon;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"ip", &ClientInfo::IP},
        json::Field{"isp", &ClientInfo::Isp},
        json::Field{"country", &ClientInfo::Country},
        json::Field{"lat", &ClientInfo::Lat},
        json::Field{"lon", &ClientInfo::Lon},
    };
  }
};

// The public speed test's result (publicspeedtest Result).
struct PublicSpeedtestResult {
  ClientInfo ClientMetadata;
  std::string ServerName;
  std::string ServerHost;
  double PingMs = 0;
  double JitterMs = 0;
  double DownloadMbps = 0;
  double UploadMbps = 0;
  std::string Error;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"client_metadata", &PublicSpeedtestResult::ClientMetadata},
        json::Field{"server_name", &PublicSpeedtestResult::ServerName},
        json::Field{"server_host", &PublicSpeedtestResult::ServerHost},
        json::Field{"ping_ms", &PublicSpeedtestResult::PingMs},
        json::Field{"jitter_ms", &PublicSpeedtestResult::JitterMs},
        json::Field{"download_mbps", &PublicSpeedtestResult::DownloadMbps},
        json::Field{"upload_mbps", &PublicSpeedtestResult::UploadMbps},
        json::Field{"error", &PublicSpeedtestResult::Error, true},
    };
  }
};

struct DeepHealthHitDetail {
  common::Time Timestamp;
  std::int64_t ResponseTimeMs = 0;
  std::int64_t StatusCode = 0;  // 0 when no answer
  bool BodyMatch = false;
  bool IsUp = false;
  std::string Error;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"timestamp", &DeepHealthHitDetail::Timestamp},
        json::Field{"response_time_ms", &DeepHealthHitDetail::ResponseTimeMs},
        json::Field{"status_code", &DeepHealthHitDetail::StatusCode},
        json::Field{"body_match", &DeepHealthHitDetail::BodyMatch},
        json::Field{"is_up", &DeepHealthHitDetail::IsUp},
        json::Field{"error", &DeepHealthHitDetail::Error, true},
    };
  }
};

// One deep-inspection endpoint (deephealth Result).
struct DeepHealthResult {
  std::string URL;
  std::vector<DeepHealthHitDetail> Hits;  // one entry per recorded hit, never absent

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"url", &DeepHealthResult::URL},
        json::Field{"hits", &DeepHealthResult::Hits},
    };
  }
};

struct FullReport {
  std::string ID;
  std::string PublicID;  // set in memory after an upload; never in the saved file
  ReportSource Source;
  GeoLocationInfo GeoInfo;
  common::Time Timestamp;
  std::map<std::string, std::int64_t> StepTimings;  // step identifier -> whole ms
  std::int64_t TotalDurationMs = 0;
  report::ExecutionLog ExecutionLog;
  std::string ExecutionScore;  // "succeeded/attempted"
  Capabilities Preflight;
  Metrics SysMetrics;
  NetworkHealth NetHealth;
  std::optional<std::vector<EndpointResult>> AppHealth;
  VelocimetroResult PublicVelocimetroResult;
  VelocimetroResult EstadualVelocimetroResult;
  report::PublicSpeedtestResult PublicSpeedtestResult;
  std::optional<std::vector<DeepHealthResult>> DeepHealthResults;

  static constexpr auto JSONFields() {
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
    };
  }
};

// ---------------------------------------------------------------------------
// Status page snapshots
// ---------------------------------------------------------------------------

// One unhealthy node of the status page tree.
struct Issue {
  std::string Name;
  std::string Status;
  std::string Message;  // always written; never filled
  std::vector<Issue> Children;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"name", &Issue::Name},
        json::Field{"status", &Issue::Status},
        json::Field{"message", &Issue::Message},
        json::Field{"children", &Issue::Children, true},
    };
  }
};

// One capture of the status page.
struct Snapshot {
  std::string StepID;
  common::Time Timestamp;
  std::string GlobalState;
  std::string Error;
  std::vector<Issue> Issues;  // always written, [] when nothing is unhealthy

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"step_id", &Snapshot::StepID},
        json::Field{"timestamp", &Snapshot::Timestamp},
        json::Field{"global_state", &Snapshot::GlobalState},
        json::Field{"error", &Snapshot::Error, true},
        json::Field{"issues", &Snapshot::Issues},
    };
  }
};

// ---------------------------------------------------------------------------
// Analysis block
// ---------------------------------------------------------------------------

// A status label such as "✅ Bom"; "" means nothing was judged.
using StatusIndicator = std::string;

// The labels the analysis writes and the presenter prints. The warning, information and
// white-circle signs carry the emoji variation selector U+FE0F.
inline constexpr std::string_view kGood = "✅ Bom";
inline constexpr std::string_view kWarning = "⚠\uFE0F Atenção";
inline constexpr std::string_view kBad = "❌ Ruim";
inline constexpr std::string_view kInfo = "ℹ\uFE0F Info";
// Reachability of the state network.
inline constexpr std::string_view kReachable = "✅ Acessível";
inline constexpr std::string_view kUnreachable = "⚪\uFE0F Inacessível";
inline constexpr std::string_view kDivergence = "⚠\uFE0F Divergência";

struct VPNAnalysisResult {
  bool IsDetected = false;
  std::int64_t Likelihood = 0;
  std::optional<std::vector<std::string>> Factors;  // absent when no rule added one
  StatusIndicator Status;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"is_detected", &VPNAnalysisResult::IsDetected},
        json::Field{"likelihood", &VPNAnalysisResult::Likelihood},
        json::Field{"factors", &VPNAnalysisResult::Factors},
        json::Field{"status", &VPNAnalysisResult::Status},
    };
  }
};

struct AnalyzedEndpointResult {
  std::string URL;
  std::string OverallStatus;  // the quick check's own status text, not a label
  std::string Error;
  nanoseconds TotalTime{0};
  StatusIndicator DNSLookupStatus;
  StatusIndicator TCPConnectionStatus;
  StatusIndicator TLSHandshakeStatus;
  StatusIndicator TTFBStatus;
  nanoseconds RawDNSLookup{0};
  nanoseconds RawTCPConnection{0};
  nanoseconds RawTLSHandshake{0};
  nanoseconds RawServerProcessing{0};

  static constexpr auto JSONFields() {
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
};

struct AnalyzedDeepHealthResult {
  std::string URL;
  StatusIndicator OverallStatus;
  std::string FailureSummary;
  std::int64_t TotalHits = 0;
  std::int64_t SuccessfulHits = 0;
  std::int64_t FailedHits = 0;
  double AvgTimeMs = 0;
  std::int64_t MinTimeMs = 0;
  std::int64_t MaxTimeMs = 0;
  double StdDevTimeMs = 0;
  std::optional<std::map<std::string, std::int64_t>> StatusCodeCounts;  // code as decimal text
  std::optional<std::map<std::string, std::int64_t>> BodyMatchCounts;

  static constexpr auto JSONFields() {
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
};

struct AnalysisResults {
  StatusIndicator OverallStatus;
  StatusIndicator CPUStatus;
  StatusIndicator MemoryStatus;
  StatusIndicator DiskReadLatencyStatus;
  StatusIndicator DiskWriteLatencyStatus;
  StatusIndicator DiskUsageStatus;
  StatusIndicator GatewayPingStatus;
  StatusIndicator RedeEstadualPingStatus;
  StatusIndicator InternetPingStatus;
  StatusIndicator RedeEstadualDNSStatus;
  StatusIndicator InternetDNSStatus;
  StatusIndicator SystemDNSStatus;
  StatusIndicator EstadualConnectivityStatus;
  StatusIndicator EstadualDivergencyStatus;
  VPNAnalysisResult VPNAnalysis;
  StatusIndicator PublicLatencyStatus;
  StatusIndicator PublicJitterStatus;
  StatusIndicator PublicPacketLossStatus;
  StatusIndicator PublicTTFBStatus;
  StatusIndicator PublicDownloadStatus;
  StatusIndicator PublicUploadStatus;
  StatusIndicator PublicDNSLookupStatus;
  StatusIndicator PublicTCPConnectionStatus;
  StatusIndicator PublicTLSHandshakeStatus;
  StatusIndicator EstadualLatencyStatus;
  StatusIndicator EstadualJitterStatus;
  StatusIndicator EstadualPacketLossStatus;
  StatusIndicator EstadualTTFBStatus;
  StatusIndicator EstadualDownloadStatus;
  StatusIndicator EstadualUploadStatus;
  StatusIndicator EstadualDNSLookupStatus;
  StatusIndicator EstadualTCPConnectionStatus;
  StatusIndicator EstadualTLSHandshakeStatus;
  StatusIndicator PublicSpeedtestPingStatus;
  StatusIndicator PublicSpeedtestJitterStatus;
  StatusIndicator PublicSpeedtestDownloadStatus;
  StatusIndicator PublicSpeedtestUploadStatus;
  StatusIndicator DeepHealthStatus;
  std::optional<std::vector<AnalyzedEndpointResult>> AppHealthAnalysis;
  std::optional<std::vector<AnalyzedDeepHealthResult>> DeepHealthAnalysis;
  std::optional<std::vector<std::string>> HighCPUProcesses;
  std::optional<std::vector<std::string>> HighMemoryProcesses;
  StatusIndicator InfraStatus;

  static constexpr auto JSONFields() {
    using A = AnalysisResults;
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
    };
  }
};

// The document that is saved, uploaded and printed.
struct AnalyzedReport {
  FullReport Report;
  AnalysisResults Analysis;
  std::optional<std::vector<Snapshot>> StatusPage;  // in capture order

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"report", &AnalyzedReport::Report},
        json::Field{"analysis", &AnalyzedReport::Analysis},
        json::Field{"status_page", &AnalyzedReport::StatusPage},
    };
  }
};

// Reads a report file's text (upload mode): the document's members are matched to
// the fields by key (ignoring case when no key matches exactly), unknown members are
// skipped, and a value of the wrong kind makes the whole text invalid.
std::pair<AnalyzedReport, common::Error> DecodeAnalyzedReport(std::string_view text);

// ---------------------------------------------------------------------------
// Storage
// ---------------------------------------------------------------------------

// Number of report files left in the working directory after a save.
inline constexpr int kReportsKept = 2;

struct SaveResult {
  std::string Path;  // full path of the written file
  common::Error Err;
};

// Writes the report as indented JSON to "report-<ID>.json" in the working directory
// (created with mode 0600, an existing file truncated), then trims the directory to
// the newest kReportsKept report files.
SaveResult Save(const AnalyzedReport& report);

// Deletes all but the newest `keep` files named "report-*.json" in dir, oldest
// first. Problems go to the log only.
void cleanupReports(const std::filesystem::path& dir, int keep);

// Describes the running client: type "cli" or "gui" ("unknown" otherwise), the
// executable's path and name, and the client version.
ReportSource NewSource(std::string_view type, std::string_view clientVersion);

// ---------------------------------------------------------------------------
// Upload
// ---------------------------------------------------------------------------

// The central server's answer to an upload.
struct APIResponse {
  bool Success = false;
  std::string Message;
  std::string ReportID;
  std::string PublicID;

  static constexpr auto JSONFields() {
    return std::tuple{
        json::Field{"success", &APIResponse::Success},
        json::Field{"message", &APIResponse::Message},
        json::Field{"report_id", &APIResponse::ReportID, true},
        json::Field{"public_id", &APIResponse::PublicID, true},
    };
  }
};

struct UploadResult {
  APIResponse Response;
  common::Error Err;
};

// Receives the text of each retry notice.
using UploadNotice = std::function<void(const std::string&)>;

// Default number of upload attempts (used when the caller asks for fewer than one).
inline constexpr int kDefaultUploadAttempts = 4;

// Posts the report in its compact JSON form to serverURL + "/report", retrying a failed
// attempt after 1 s, 2 s, 4 s... and telling `notice` (which may be empty) before each
// pause. Returns the first accepted answer, or the last failure.
UploadResult Upload(const std::string& serverURL, const std::string& apiKey, const std::string& clientVersion,
                    int attempts, const UploadNotice& notice, const AnalyzedReport& report);

}  // namespace quorvane::report
