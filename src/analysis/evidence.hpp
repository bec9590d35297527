#pragma once

// What the diagnosis reads of a report: plain counts and facts, each already tied to the part
// of the path it concerns (the machine, its link, the resolvers, the state network, the
// internet, the company's services). Gathering is kept apart from the rules, so that each rule
// reads facts and never walks the report itself.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.hpp"
#include "report/report.hpp"

namespace quorvane::analysis {

using report::StatusIndicator;

// The pings of one group of targets.
struct PingGroup {
  int Targets = 0;
  int Silent = 0;      // every echo lost
  double MinLoss = 0;  // over the group, in percent
  double MaxLoss = 0;
  int Slow = 0;  // answering, but graded warning or bad for their latency
  std::vector<std::string> Names;

  bool measured() const { return Targets > 0; }
  bool allSilent() const { return Targets > 0 && Silent == Targets; }
  bool anyAnswers() const { return Silent < Targets; }
};

// The quick check's endpoints of one party: the company's and the state's own services, or the
// internet's reference sites.
struct ServiceGroup {
  int Total = 0;
  int Answered = 0;
  int NameFailures = 0;            // the name did not resolve
  int Refused = 0;                 // the connection was refused
  int ConnectTimeouts = 0;         // no connection within the time limit
  int Stalled = 0;                 // connected, then nothing more within the time limit
  int CertificateFailures = 0;     // the peer's certificate was not trusted
  int SlowServer = 0;              // the answer came late over a fast connection
  int SlowLookup = 0;              // the name took long to resolve
  int ServerErrors = 0;            // answered with a 5xx status
  std::vector<std::string> Sites;  // the distinct sites (last two labels of the host) of the group

  int unanswered() const { return Total - Answered; }
};

// One speed test.
struct SpeedFacts {
  bool Ran = false;
  bool LatencyAnswered = false;  // the latency probes got answers
  bool TransfersFailed = false;  // download and upload both ended without a rate
  bool ServerRefused = false;    // a transfer ended on an HTTP status of the server
  StatusIndicator Latency;
  StatusIndicator Download;
  StatusIndicator Upload;
  StatusIndicator LoadedLatency;  // the grade of the latency's increase under load; empty when not measured
  std::optional<double> UploadRetransmitPercent;  // the upload's segments TCP sent again; empty when not measured

  bool slow() const { return Download == report::kBad || Upload == report::kBad; }
  bool loadGraded() const { return Ran && !LoadedLatency.empty() && LoadedLatency != report::kInfo; }
};

struct Evidence {
  // Which steps ran, and how much of the picture they give (0 to 1).
  bool SystemMeasured = false;
  bool NetworkMeasured = false;
  bool ServicesMeasured = false;
  bool DeepMeasured = false;
  double Coverage = 0;

  // The machine.
  StatusIndicator CPU;
  StatusIndicator Memory;
  StatusIndicator DiskUsage;
  double CPUPercent = 0;
  double MemoryPercent = 0;

  // The network step.
  PingGroup Gateway;
  PingGroup State;
  PingGroup Internet;
  bool StateDivergence = false;
  StatusIndicator StateDNS;
  StatusIndicator PublicDNS;
  StatusIndicator SystemDNS;
  bool StateReachable = false;
  std::vector<std::string> AnswersElsewhere;  // "name → address" outside the company's blocks

  // The quick check.
  ServiceGroup Own;
  ServiceGroup References;
  std::map<std::string, std::vector<std::string>> ForeignRedirects;  // foreign host → sites sent there
  std::vector<std::string> ConnectedElsewhere;  // own services connected outside the company's blocks

  // The speed tests and the deep inspection.
  SpeedFacts CompanySpeed;
  SpeedFacts StateSpeed;
  SpeedFacts PublicSpeed;
  int DeepTotal = 0;
  int DeepBad = 0;

  // The status page: its worst state over the captures ("" without a capture).
  std::string StatusPageState;

  // The environment's proxy.
  bool ProxySet = false;
  bool ProxyProbed = false;
  bool ProxyAnswered = false;
  std::string ProxyHost;

  // The labels the diagnosis may have to put in perspective.
  StatusIndicator Overall;
  StatusIndicator Infra;
  StatusIndicator GatewayLabel;
};

// Reads the collected report and its labels into facts.
Evidence gatherEvidence(const AnalysisSettings& settings, const std::vector<report::Snapshot>& snapshots,
                        const report::FullReport& full, const report::AnalysisResults& results);

// Whose fault it probably is, from the facts alone. Cannot fail: without measurements the
// culprit is "undetermined", with the reason.
report::Diagnosis diagnose(const Evidence& evidence);

}  // namespace quorvane::analysis
