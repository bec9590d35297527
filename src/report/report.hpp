#pragma once

// The report document: everything one run collected (FullReport and each step's
// record), the analysis block, and the status-page snapshots. Each record declares
// JSONFields(); the lists themselves live in report/json_fields.hpp, which only the
// files that encode or decode include.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.hpp"
#include "platform/json/fields.hpp"

namespace quorvane::report {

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

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
};

struct ExecutionStep {
  std::string Name;
  bool Attempted = false;
  bool Success = false;
  std::string Error;

  static constexpr auto JSONFields();
};

struct ExecutionLog {
  platform::json::Nullable<std::vector<ExecutionStep>> Steps;  // always written, [] before the first step

  static constexpr auto JSONFields();
};

struct Capabilities {
  bool CanPing = false;
  bool CanTraceroute = false;
  bool CanViewRoutes = false;
  bool CanGetMac = false;
  bool CanPowerShell = false;

  static constexpr auto JSONFields();
};

struct ProcessInfo {
  std::int32_t PID = 0;
  std::string Name;
  double CPUPercent = 0;
  float MemoryPercent = 0;

  static constexpr auto JSONFields();
};

struct DiskIOStats {
  std::string Device;
  std::string Mountpoint;
  double ReadMBs = 0;
  double WriteMBs = 0;
  double AvgReadLatencyMs = 0;
  double AvgWriteLatencyMs = 0;

  static constexpr auto JSONFields();
};

struct DiskUsageStats {
  std::string Path;
  std::string Fstype;
  double TotalGB = 0;
  double UsedGB = 0;
  double UsedPercent = 0;

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
};

struct InterfaceInfo {
  std::string Name;
  std::string MAC;
  std::optional<std::vector<std::string>> IPAddresses;  // "address/prefix"
  bool IsUp = false;

  static constexpr auto JSONFields();
};

struct DNSInfo {
  std::optional<std::vector<std::string>> Servers;

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
};

struct DNSQueryResult {
  std::string Domain;
  std::string Server;
  nanoseconds LookupTime{0};
  std::optional<std::vector<std::string>> Addresses;
  std::string Error;  // always written, "" on success

  static constexpr auto JSONFields();
};

struct TraceHop {
  std::int64_t TTL = 0;
  std::string Address;  // "" for a silent hop
  nanoseconds Latency{0};
  bool Success = false;

  static constexpr auto JSONFields();
};

struct RouteEntry {
  std::string Destination;
  std::string Gateway;
  std::string Interface;
  std::int64_t Metric = 0;

  static constexpr auto JSONFields();
};

// Traceroute hops by target; a hop list read as null is written back as null.
using TraceMap = std::map<std::string, platform::json::Nullable<std::vector<TraceHop>>>;

struct NetworkHealth {
  std::optional<std::vector<report::InterfaceInfo>> InterfaceInfo;
  DNSInfo SystemDNS;
  PingResult GatewayPing;
  std::optional<std::vector<PingResult>> TargetPings;
  std::optional<std::vector<DNSQueryResult>> DNSQueries;
  // Only targets that yielded at least one hop get an entry.
  std::optional<TraceMap> Traceroutes;
  std::string TracerouteMode;  // "sequential" or "skipped"
  std::string TracerouteCmd;
  std::string PingCmd;
  std::optional<std::vector<RouteEntry>> RoutingTable;
  // Result of the state-network pre-test; kept in memory only, never written.
  bool EstadualReachable = false;
  bool EstadualDivergency = false;

  static constexpr auto JSONFields();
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
  // Evidence of where a fault lies, after the quick check's own figures.
  std::int64_t StatusCode = 0;  // the answer's HTTP status, 0 without an answer
  std::string RedirectHost;     // the host a redirect answer pointed to (never followed)
  std::string FailedPhase;      // "dns", "tcp", "tls" or "ttfb" where a failed exchange stopped
  std::string RemoteAddress;    // the address the exchange connected to
  // Why a failed exchange ended: "timeout", "refused", "reset", "certificate", "tls", "name" or
  // "other"; "" when it got an answer.
  std::string FailureKind;

  static constexpr auto JSONFields();
};

// HTTP phase times of one traced request.
struct TraceResult {
  nanoseconds TotalDuration{0};
  nanoseconds DNSLookup{0};
  nanoseconds TCPConnection{0};
  nanoseconds TLSHandshake{0};
  nanoseconds ServerProcessing{0};
  nanoseconds ContentTransfer{0};

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
};

// The measurements of the company's speed-test protocol (velocimetro Result).
// The link while a speed test's transfers keep it busy: the round trips of probes on a connection
// of their own during each transfer, and what the kernel counted of the transfers' connections.
struct UnderLoad {
  double DownloadLatencyMs = 0;  // median round trip during the download
  double DownloadLatencyP90Ms = 0;
  double UploadLatencyMs = 0;  // median round trip during the upload
  double UploadLatencyP90Ms = 0;
  double DownloadLossPercent = 0;      // share of the download's data segments that arrived out of order
  double UploadRetransmitPercent = 0;  // share of the upload's data bytes that were sent again
  double MinRTTMs = 0;                 // the lowest round trip the transfers' connections saw
  double SmoothedRTTMs = 0;            // the upload connection's smoothed round trip at its end
  std::string Status;                  // the grade of the latency's increase over the idle one
  // How many probes answered during each transfer: with none, its latency figures are zero.
  int DownloadProbesAnswered = 0;
  int UploadProbesAnswered = 0;

  // How much the worse transfer's median round trip exceeds the idle one: what the grade grades.
  // The idle figure may be a mean that a few retransmitted probes raised above every loaded median:
  // that is no increase, not a negative one.
  double IncreaseOverMs(double idleMs) const {
    return std::max(0.0, std::max(DownloadLatencyMs, UploadLatencyMs) - idleMs);
  }

  static constexpr auto JSONFields();
};

struct SpeedResult {
  double PingMs = 0;
  double JitterMs = 0;
  double PacketLossPercent = 0;
  double DownloadMbps = 0;
  double UploadMbps = 0;
  nanoseconds TotalDuration{0};
  NetworkMetadata Metadata;
  // The first failure of each phase: an error, or an answer that was not a success.
  std::string LatencyFailure;
  std::string DownloadFailure;
  std::string UploadFailure;
  std::optional<report::UnderLoad> UnderLoad;  // none when no transfer was measured

  static constexpr auto JSONFields();
};

struct VelocimetroResult {
  TraceResult Trace;
  SpeedResult Speed;
  std::string Error;

  static constexpr auto JSONFields();
};

struct ClientInfo {
  std::string IP;
  std::string Isp;
  std::string Country;
  std::string Lat;
  std::string Lon;

  static constexpr auto JSONFields();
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
  // The failure that stopped the test, under the phase where it happened.
  std::string LatencyFailure;
  std::string DownloadFailure;
  std::string UploadFailure;
  std::optional<report::UnderLoad> UnderLoad;  // none when no transfer was measured

  static constexpr auto JSONFields();
};

struct DeepHealthHitDetail {
  common::Time Timestamp;
  std::int64_t ResponseTimeMs = 0;
  std::int64_t StatusCode = 0;  // 0 when no answer
  bool BodyMatch = false;
  bool IsUp = false;
  std::string Error;

  static constexpr auto JSONFields();
};

// One deep-inspection endpoint (deephealth Result).
struct DeepHealthResult {
  std::string URL;
  platform::json::Nullable<std::vector<DeepHealthHitDetail>> Hits;  // one entry per recorded hit, never absent

  static constexpr auto JSONFields();
};

// One request through the environment's proxy, made when direct exchanges failed.
struct ProxyProbe {
  std::string URL;
  std::int64_t StatusCode = 0;  // 0 without an answer
  std::string Error;            // always written, "" on an answer
  nanoseconds TotalTime{0};

  static constexpr auto JSONFields();
};

// The environment's proxy settings, never their credentials.
struct ProxySettings {
  std::optional<std::vector<std::string>> Variables;  // the names of the proxy variables set
  std::string Host;
  std::int64_t Port = 0;
  std::optional<report::ProxyProbe> Probe;  // absent unless a probe was made

  static constexpr auto JSONFields();
};

struct FullReport {
  std::string ID;
  std::string PublicID;  // set in memory after an upload; never in the saved file
  ReportSource Source;
  GeoLocationInfo GeoInfo;
  common::Time Timestamp;
  platform::json::Nullable<std::map<std::string, std::int64_t>> StepTimings;  // step identifier -> whole ms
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
  std::optional<ProxySettings> Proxy;  // absent when no proxy variable is set

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
};

// One capture of the status page.
struct Snapshot {
  std::string StepID;
  common::Time Timestamp;
  std::string GlobalState;
  std::string Error;
  platform::json::Nullable<std::vector<Issue>> Issues;  // always written, [] when nothing is unhealthy

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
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

  static constexpr auto JSONFields();
};

// Whose fault it probably is, with the evidence for it. Culprit is one of none, user_machine,
// local_network, dns, proxy_or_portal, internet, state_network, company_services, undetermined.
struct Diagnosis {
  std::string Culprit;
  std::int64_t Confidence = 0;  // 0 to 100
  std::string Summary;
  platform::json::Nullable<std::vector<std::string>> Evidence;       // always written
  platform::json::Nullable<std::vector<std::string>> AlsoSuspected;  // always written
  // Where a label of the report would point elsewhere, a sentence that says so.
  platform::json::Nullable<std::vector<std::string>> LabelNotes;  // always written

  static constexpr auto JSONFields();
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
  std::optional<report::Diagnosis> Diagnosis;  // absent in reports saved before it existed

  static constexpr auto JSONFields();
};

// The document that is saved, uploaded and printed.
struct AnalyzedReport {
  FullReport Report;
  AnalysisResults Analysis;
  std::optional<std::vector<Snapshot>> StatusPage;  // in capture order

  static constexpr auto JSONFields();
};

}  // namespace quorvane::report
