#pragma once

// The steps of Analyze. Each takes the values it grades against as parameters, so that
// they can be exercised with any table, and fills only its own fields of the results.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.hpp"
#include "config/config.hpp"
#include "report/report.hpp"

namespace quorvane::analysis {

using report::StatusIndicator;

// Gateway, ping, DNS and connectivity labels, the VPN verdict and the divergence label.
void analyzeNetHealth(const report::NetworkHealth& net, const report::PublicSpeedtestResult& publicSpeedtest,
                      const report::VelocimetroResult& estadual, const report::VelocimetroResult& internet,
                      const AnalysisSettings& settings, report::AnalysisResults& results);

// One ping result: loss first, then mean latency in whole milliseconds.
StatusIndicator gradePing(const report::PingResult& ping);

struct DNSLabels {
  StatusIndicator Estadual;
  StatusIndicator Internet;
  StatusIndicator System;
};

DNSLabels analyzeDNSQueries(std::span<const report::DNSQueryResult> queries, std::string_view connectivity,
                            std::string_view internalSystemsDomain);

// The speed tests against the company's server, through the internet and the state network.
void analyzeVelocimetro(const report::VelocimetroResult& internet, const report::VelocimetroResult& estadual,
                        bool vpnDetected, const config::ThresholdTable& thresholds, report::AnalysisResults& results);

void analyzeSysMetrics(const report::Metrics& metrics, report::AnalysisResults& results);

void analyzeSpeedtest(const report::PublicSpeedtestResult& speedtest, report::AnalysisResults& results);

// Grades, in the report itself, how much each speed test's latency grew while its transfers ran.
void gradeUnderLoad(report::FullReport& full);

struct AppVerdict {
  bool Bad = false;
  bool Warned = false;
};

AppVerdict analyzeAppHealth(const std::optional<std::vector<report::EndpointResult>>& endpoints,
                            std::string_view sanityCheckURL, report::AnalysisResults& results);

report::AnalyzedDeepHealthResult analyzeSingleDeepHealth(const report::DeepHealthResult& result);

AppVerdict analyzeDeepHealth(const std::optional<std::vector<report::DeepHealthResult>>& deepResults,
                             report::AnalysisResults& results);

// Arithmetic mean; 0 for no values.
double calculateMean(const std::vector<double>& values);
// Sample standard deviation around `mean`; 0 for fewer than two values.
double calculateStdDev(const std::vector<double>& values, double mean);

void calculateOverallStatus(AppVerdict app, AppVerdict deep, report::AnalysisResults& results);

StatusIndicator analyzeInfrastructure(const std::vector<report::Snapshot>& snapshots);

}  // namespace quorvane::analysis
