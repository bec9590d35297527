/*
 * Condenses a finished report and its labels into one Evidence value of counts, flags and copied
 * labels. gatherEvidence first works out which steps were attempted, and those flags decide
 * whether the machine, network and service fields are filled or keep their defaults. The gather
 * helpers add to the same Evidence by reference, while each speed test is condensed into a
 * SpeedFacts of its own. The labels in the results must be graded beforehand: they are copied as
 * they stand, and only pings are graded again here.
 */
#include "analysis/evidence.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "config/state_network.hpp"
#include "platform/http/http.hpp"
#include "platform/netaddr/netaddr.hpp"
#include "report/steps.hpp"

namespace quorvane::analysis {

namespace {

// How much of the picture each step gives: the network and the quick check see most faults.
constexpr std::array<std::pair<report::Step, double>, 6> kStepShares = {{
    {report::Step::SysMetrics, 0.10},
    {report::Step::NetHealth, 0.35},
    {report::Step::AppHealth, 0.35},
    {report::Step::VelocimetroInternet, 0.10},
    {report::Step::PublicSpeedtest, 0.05},
    {report::Step::DeepHealth, 0.05},
}};

// In percent. addPing tests it with >= and companySpeed with <, so 100 is silence while a loss of
// 99 still counts as an answer.
constexpr double kEveryEchoLost = 100;

// Looks the step up by its StepID in the execution log. A step absent from the log counts as not
// attempted, and a step that was attempted and failed still counts.
bool attempted(const report::FullReport& full, report::Step step) {
  const auto& steps = full.ExecutionLog.Steps;
  return std::any_of(steps.begin(), steps.end(),
                     [&](const report::ExecutionStep& s) { return s.Attempted && s.Name == report::StepID(step); });
}

// An address outside every block of the domain; false when it cannot be judged.
bool outsideBlocks(const config::CompanyDomain& domain, const std::string& address) {
  const auto parsed = platform::netaddr::ParseAddress(address);
  // With an unreadable address or no listed block there is nothing to compare, so the address must
  // not become evidence against the domain.
  if (!parsed || domain.AddressBlocks.empty()) return false;
  return std::none_of(domain.AddressBlocks.begin(), domain.AddressBlocks.end(), [&](const std::string& block) {
    const auto prefix = platform::netaddr::ParsePrefix(block);
    return prefix && prefix->Contains(*parsed);
  });
}

// The last two labels of a host: unrelated services live on different sites.
std::string siteOf(std::string_view host) {
  const std::size_t last = host.rfind('.');
  if (last == std::string_view::npos || last == 0) return std::string(host);
  const std::size_t before = host.rfind('.', last - 1);
  return std::string(before == std::string_view::npos ? host : host.substr(before + 1));
}

// Keeps the order in which items were first seen.
void addDistinct(std::vector<std::string>& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

void addPing(PingGroup& group, const report::PingResult& ping) {
  const double loss = ping.PacketLossPercent;
  // Must run before Targets is raised: the first ping sets MinLoss outright, because its default
  // of 0 is lower than any real loss and std::min would never leave it.
  group.MinLoss = group.Targets == 0 ? loss : std::min(group.MinLoss, loss);
  group.MaxLoss = std::max(group.MaxLoss, loss);
  ++group.Targets;
  group.Names.push_back(ping.Target);
  // A target is slow only with at most 2 percent loss, where gradePing is past its own loss tests
  // and a grade other than good can come from latency alone. One with 5 percent loss is neither
  // silent nor slow and shows only in MinLoss and MaxLoss.
  if (loss >= kEveryEchoLost) {
    ++group.Silent;
  } else if (loss <= 2 && gradePing(ping) != kGood) {
    ++group.Slow;
  }
}

void gatherPings(const AnalysisSettings& settings, const report::NetworkHealth& net, Evidence& e) {
  // An empty target means there was no gateway to ping; the group then keeps Targets at 0 and
  // measured() stays false.
  if (!net.GatewayPing.Target.empty()) addPing(e.Gateway, net.GatewayPing);
  if (!net.TargetPings) return;
  for (const report::PingResult& ping : *net.TargetPings) {
    // The state network is tested first, so a target lands in one group at most. Targets that
    // belong to neither group are left out.
    if (config::IsStateNetworkPingTarget(ping.Target)) {
      addPing(e.State, ping);
    } else if (config::IsOneOf(config::kPublicResolvers, ping.Target) || ping.Target == settings.PublicEdgeAddress) {
      addPing(e.Internet, ping);
    }
  }
}

void gatherAnswers(const AnalysisSettings& settings, const report::NetworkHealth& net, Evidence& e) {
  if (!net.DNSQueries) return;
  for (const report::DNSQueryResult& query : *net.DNSQueries) {
    const config::CompanyDomain* domain = config::CompanyDomainOf(settings.CompanyDomains, query.Domain);
    if (domain == nullptr || !query.Addresses) continue;
    for (const std::string& address : *query.Addresses) {
      // Several resolvers may give the same answer for a name; the pair is listed once.
      if (outsideBlocks(*domain, address)) addDistinct(e.AnswersElsewhere, query.Domain + " → " + address);
    }
  }
}

void countFailure(ServiceGroup& group, const report::EndpointResult& endpoint) {
  const std::string& kind = endpoint.FailureKind;
  const std::string& phase = endpoint.FailedPhase;
  // The name test comes first, so a timeout in the "dns" phase is a name failure and not a stall.
  // A timeout in "tcp" means no connection, and one in any other phase counts as stalled. An
  // unlisted kind raises no counter, so the counters can add up to less than unanswered().
  if (phase == "dns" || kind == "name") {
    ++group.NameFailures;
  } else if (kind == "refused") {
    ++group.Refused;
  } else if (kind == "certificate") {
    ++group.CertificateFailures;
  } else if (kind == "timeout" && phase == "tcp") {
    ++group.ConnectTimeouts;
  } else if (kind == "timeout") {
    ++group.Stalled;
  }
}

void gatherServices(const AnalysisSettings& settings, const report::FullReport& full,
                    const report::AnalysisResults& results, Evidence& e) {
  if (!full.AppHealth) return;
  // Filled in a pass of its own, before the main loop, because an endpoint may redirect to the
  // site of one that comes later in the list.
  std::vector<std::string> catalogueSites;
  for (const report::EndpointResult& endpoint : *full.AppHealth) {
    addDistinct(catalogueSites, siteOf(platform::http::SplitURL(endpoint.URL).Value.Host));
  }
  const auto& analyzed = results.AppHealthAnalysis;
  for (std::size_t i = 0; i < full.AppHealth->size(); ++i) {
    const report::EndpointResult& endpoint = (*full.AppHealth)[i];
    // The sanity check is no service of either party, so it enters no group, though its site stays
    // in catalogueSites.
    if (endpoint.IsSanityCheck || (!settings.SanityCheckURL.empty() && endpoint.URL == settings.SanityCheckURL)) {
      continue;
    }
    const std::string host = platform::http::SplitURL(endpoint.URL).Value.Host;
    const std::string site = siteOf(host);
    const config::CompanyDomain* domain = config::CompanyDomainOf(settings.CompanyDomains, host);
    ServiceGroup& group = domain != nullptr ? e.Own : e.References;
    ++group.Total;
    addDistinct(group.Sites, site);
    // Any HTTP status is an answer, even an error: a 503 raises both Answered and ServerErrors.
    // Only a status of 0 is broken down by countFailure.
    if (endpoint.StatusCode != 0) {
      ++group.Answered;
      if (endpoint.StatusCode >= 500) ++group.ServerErrors;
    } else {
      countFailure(group, endpoint);
    }
    const std::string& redirect = endpoint.RedirectHost;
    if (!redirect.empty() && config::CompanyDomainOf(settings.CompanyDomains, redirect) == nullptr &&
        std::find(catalogueSites.begin(), catalogueSites.end(), siteOf(redirect)) == catalogueSites.end()) {
      addDistinct(e.ForeignRedirects[redirect], site);
    }
    if (domain != nullptr && outsideBlocks(*domain, endpoint.RemoteAddress)) {
      addDistinct(e.ConnectedElsewhere, host + " → " + endpoint.RemoteAddress);
    }
    // The analyzed list is matched to the endpoints by position, so it must keep their order; the
    // size test covers a shorter list.
    if (analyzed && i < analyzed->size()) {
      const report::AnalyzedEndpointResult& graded = (*analyzed)[i];
      // A late first byte is put down to the server only when the TCP connection was graded good;
      // otherwise the path itself may explain the delay.
      if (graded.TTFBStatus == kBad && graded.TCPConnectionStatus == kGood) ++group.SlowServer;
      if (graded.DNSLookupStatus == kBad) ++group.SlowLookup;
    }
  }
}

// A failure text of a transfer that ended on the server's HTTP status ("… HTTP 429 …",
// "resposta HTTP 503").
bool endedOnHTTPStatus(std::string_view failure) {
  // Each "HTTP " must be followed by three digits, else the search goes on: in "HTTP error, HTTP
  // 503" the first match yields "err" and the second "503". At the end of the text substr returns
  // fewer than three characters, which the size test rejects.
  for (std::size_t at = failure.find("HTTP "); at != std::string_view::npos; at = failure.find("HTTP ", at + 1)) {
    const std::string_view code = failure.substr(at + 5, 3);
    if (code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return true;
    }
  }
  return false;
}

// What the transfers showed of the link under load, when it was measured.
void addUnderLoad(const std::optional<report::UnderLoad>& load, SpeedFacts& facts) {
  if (!load) return;
  facts.LoadedLatency = load->Status;
  facts.UploadRetransmitPercent = load->UploadRetransmitPercent;
}

SpeedFacts companySpeed(const report::VelocimetroResult& result, StatusIndicator latency, StatusIndicator download,
                        StatusIndicator upload) {
  const report::SpeedResult& speed = result.Speed;
  SpeedFacts facts;
  facts.Ran = speed.TotalDuration.count() > 0;
  // Without a duration there was no test, so the labels passed in are dropped and the defaults
  // stay.
  if (!facts.Ran) return facts;
  facts.LatencyAnswered = speed.LatencyFailure.empty() && speed.PacketLossPercent < kEveryEchoLost;
  // Two zero rates are not enough here: at least one transfer must also have left a failure text.
  facts.TransfersFailed = speed.DownloadMbps == 0 && speed.UploadMbps == 0 &&
                          !(speed.DownloadFailure.empty() && speed.UploadFailure.empty());
  facts.ServerRefused = endedOnHTTPStatus(speed.DownloadFailure) || endedOnHTTPStatus(speed.UploadFailure);
  facts.Latency = std::move(latency);
  facts.Download = std::move(download);
  facts.Upload = std::move(upload);
  addUnderLoad(speed.UnderLoad, facts);
  return facts;
}

SpeedFacts publicSpeed(const report::FullReport& full, const report::AnalysisResults& r) {
  const report::PublicSpeedtestResult& speed = full.PublicSpeedtestResult;
  SpeedFacts facts;
  // An attempted step without a server host never got as far as a test, so it does not count as
  // run.
  facts.Ran = attempted(full, report::Step::PublicSpeedtest) && !speed.ServerHost.empty();
  if (!facts.Ran) return facts;
  facts.LatencyAnswered = speed.LatencyFailure.empty() && speed.PingMs > 0;
  facts.TransfersFailed = speed.DownloadMbps == 0 && speed.UploadMbps == 0;
  facts.ServerRefused = endedOnHTTPStatus(speed.DownloadFailure) || endedOnHTTPStatus(speed.UploadFailure);
  facts.Latency = r.PublicSpeedtestPingStatus;
  facts.Download = r.PublicSpeedtestDownloadStatus;
  facts.Upload = r.PublicSpeedtestUploadStatus;
  addUnderLoad(speed.UnderLoad, facts);
  return facts;
}

// The most serious state the status page reported over its captures.
std::string worstStatusPageState(const std::vector<report::Snapshot>& snapshots) {
  // The order is the ranking: captures of "operational" and "unreachable" give "unreachable",
  // whichever came first.
  static constexpr std::array<std::string_view, 5> kBySeriousness = {"outage", "degraded", "unreachable", "maintenance",
                                                                     "operational"};
  for (std::string_view state : kBySeriousness) {
    if (std::any_of(snapshots.begin(), snapshots.end(), [&](const auto& s) { return s.GlobalState == state; })) {
      return std::string(state);
    }
  }
  // Reached with captures only when none has a listed state; the first one's own text is then
  // passed on.
  return snapshots.empty() ? "" : snapshots.front().GlobalState;
}

}  // namespace

Evidence gatherEvidence(const AnalysisSettings& settings, const std::vector<report::Snapshot>& snapshots,
                        const report::FullReport& full, const report::AnalysisResults& r) {
  Evidence e;
  // Counts attempts, not successes. System metrics, network and quick check together give 0.10 +
  // 0.35 + 0.35 = 0.80, and all six steps give 1.
  for (const auto& [step, share] : kStepShares) {
    if (attempted(full, step)) e.Coverage += share;
  }
  e.SystemMeasured = attempted(full, report::Step::SysMetrics);
  e.NetworkMeasured = attempted(full, report::Step::NetHealth);
  // Stricter than Coverage: a quick check that was attempted but returned no endpoints still adds
  // its share there, yet leaves the service groups unfilled.
  e.ServicesMeasured = attempted(full, report::Step::AppHealth) && full.AppHealth && !full.AppHealth->empty();
  e.DeepMeasured = attempted(full, report::Step::DeepHealth);

  if (e.SystemMeasured) {
    e.CPU = r.CPUStatus;
    e.Memory = r.MemoryStatus;
    e.DiskUsage = r.DiskUsageStatus;
    e.CPUPercent = full.SysMetrics.CPUUsagePercent;
    e.MemoryPercent = full.SysMetrics.MemoryUsagePercent;
  }
  if (e.NetworkMeasured) {
    gatherPings(settings, full.NetHealth, e);
    gatherAnswers(settings, full.NetHealth, e);
    e.StateDivergence = full.NetHealth.EstadualDivergency;
    e.StateReachable = full.NetHealth.EstadualReachable;
    e.StateDNS = r.RedeEstadualDNSStatus;
    e.PublicDNS = r.InternetDNSStatus;
    e.SystemDNS = r.SystemDNSStatus;
  }
  if (e.ServicesMeasured) gatherServices(settings, full, r, e);

  e.CompanySpeed =
      companySpeed(full.PublicVelocimetroResult, r.PublicLatencyStatus, r.PublicDownloadStatus, r.PublicUploadStatus);
  e.StateSpeed = companySpeed(full.EstadualVelocimetroResult, r.EstadualLatencyStatus, r.EstadualDownloadStatus,
                              r.EstadualUploadStatus);
  e.PublicSpeed = publicSpeed(full, r);
  if (r.DeepHealthAnalysis) {
    for (const report::AnalyzedDeepHealthResult& deep : *r.DeepHealthAnalysis) {
      ++e.DeepTotal;
      if (deep.OverallStatus == kBad) ++e.DeepBad;
    }
  }
  e.StatusPageState = worstStatusPageState(snapshots);
  if (full.Proxy) {
    e.ProxySet = true;
    e.ProxyHost = full.Proxy->Host;
    e.ProxyProbed = full.Proxy->Probe.has_value();
    // ProxyProbed is tested first, so Probe is read only when it holds a value. Any nonzero
    // status, an error included, shows that the proxy answered.
    e.ProxyAnswered = e.ProxyProbed && full.Proxy->Probe->StatusCode != 0;
  }
  e.Overall = r.OverallStatus;
  e.Infra = r.InfraStatus;
  e.GatewayLabel = r.GatewayPingStatus;
  return e;
}

}  // namespace quorvane::analysis
