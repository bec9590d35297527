// The diagnosis's rules, each case a healthy run's facts with one fault written into them, and
// the whole path from a collected report through Analyze.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/evidence.hpp"
#include "analysis/labels.hpp"
#include "test_settings.hpp"

namespace quorvane::analysis {
namespace {

// Silent is all or nothing: pings(4, 100) makes four silent targets, pings(4, 9) none. The lowest
// and highest loss are equal, so a group never mixes good and bad targets. Names stay empty unless
// given, so a case whose expected text lists the targets must pass them again.
PingGroup pings(int targets, double loss, std::vector<std::string> names = {}) {
  PingGroup group;
  group.Targets = targets;
  group.Silent = loss >= 100 ? targets : 0;
  group.MinLoss = loss;
  group.MaxLoss = loss;
  group.Names = std::move(names);
  return group;
}

// Answered equals Total and no failure count is set. Most faults replace the whole group instead
// of editing it, which also drops this Answered value.
ServiceGroup answering(int total, std::vector<std::string> sites) {
  ServiceGroup group;
  group.Total = total;
  group.Answered = total;
  group.Sites = std::move(sites);
  return group;
}

// Sets only what a good test needs; failed transfers, server refusals and retransmission
// percentages keep their defaults until a fault writes them.
SpeedFacts goodSpeed() {
  SpeedFacts speed;
  speed.Ran = true;
  speed.LatencyAnswered = true;
  speed.Latency = speed.Download = speed.Upload = speed.LoadedLatency = StatusIndicator(kGood);
  return speed;
}

// Every step ran and everything answered well.
Evidence healthy() {
  // Returned by value, so a fault written into one case's evidence can't reach the next case.
  Evidence e;
  e.SystemMeasured = e.NetworkMeasured = e.ServicesMeasured = e.DeepMeasured = true;
  e.Coverage = 1;
  e.CPU = e.Memory = e.DiskUsage = StatusIndicator(kGood);
  e.Gateway = pings(1, 0, {"192.168.0.1"});
  e.State = pings(4, 0, {"10.1.1.1", "10.1.1.2", "10.1.1.40", "10.1.19.157"});
  e.Internet = pings(2, 0, {"198.18.0.10", "8.8.8.8"});
  e.StateReachable = true;
  e.StateDNS = e.PublicDNS = e.SystemDNS = StatusIndicator(kGood);
  // The 15 company services and the 5 references below add up to the 20 that some expected texts
  // quote, such as "15 de 20 serviços". Changing either total means changing those texts.
  e.Own = answering(15, {"kavrelo.example", "estado.example"});
  e.References = answering(5, {"google.com", "github.com", "globo.com", "microsoft.com", "nike.com"});
  e.CompanySpeed = e.StateSpeed = e.PublicSpeed = goodSpeed();
  // Quoted by the deep inspection case as "7 de 7", which sets DeepBad to the same number.
  e.DeepTotal = 7;
  e.StatusPageState = "operational";
  e.Overall = e.Infra = e.GatewayLabel = StatusIndicator(kGood);
  return e;
}

// One row of the table: Fault edits a healthy Evidence in place, and Culprit is the code the
// diagnosis must then give.
struct RuleCase {
  std::string Name;
  std::function<void(Evidence&)> Fault;
  std::string Culprit;
  std::string EvidenceHolds;  // a text one evidence line or note must hold; "" for none
};

const std::vector<RuleCase>& ruleCases() {
  // Built once and shared by two tests, so the faults capture nothing and depend only on the
  // Evidence they are given.
  static const std::vector<RuleCase> cases = {
      {"Healthy", [](Evidence&) {}, "none", "Todos os 15 serviços da empresa responderam"},
      {"BusyProcessor",
       [](Evidence& e) {
         // The percentage is set along with the label because the expected evidence line quotes
         // it.
         e.CPU = StatusIndicator(kBad);
         e.CPUPercent = 97;
       },
       "user_machine", "Processador da máquina ocupado: 97 %"},
      {"LossFromTheGatewayOn",
       [](Evidence& e) {
         // The losses are close but not equal. The state network's 9 % is even below the gateway's
         // 10 %, and the gateway must still get the blame, since the loss is already there at the
         // first hop.
         e.Gateway = pings(1, 10);
         e.State = pings(4, 9);
         e.Internet = pings(2, 11);
       },
       "local_network", "Perda de pacotes já no gateway (10 %)"},
      {"NothingAnswers",
       [](Evidence& e) {
         // Pings and services fail together here. With the gateway alone silent, as in the next
         // case, the culprit is "none".
         e.Gateway = pings(1, 100);
         e.State = pings(4, 100);
         e.Internet = pings(2, 100);
         e.Own = e.References = ServiceGroup{.Total = 5, .Sites = {}};
       },
       "local_network", "nem o gateway"},
      {"GatewaySilentToPingOnly",
       [](Evidence& e) {
         // Everything behind the gateway still answers, so traffic passes through it. Its bad
         // label must be explained in a note instead of making the local network the culprit.
         e.Gateway = pings(1, 100);
         e.Overall = e.GatewayLabel = StatusIndicator(kBad);
       },
       "none", "Status Geral ❌ Ruim vem do gateway, que só não responde a ping"},
      {"LargePacketsLost",
       [](Evidence& e) {
         // The pings stay clean while connections stall in both groups, which points at packets of
         // a larger size and not at one site or operator.
         e.Own = ServiceGroup{.Total = 15, .Stalled = 15, .Sites = {"kavrelo.example", "estado.example"}};
         e.References = ServiceGroup{.Total = 5, .Stalled = 5, .Sites = {"google.com", "github.com"}};
       },
       "local_network", "pacotes grandes"},
      {"EveryInternetSpeedTestSlow",
       [](Evidence& e) {
         e.CompanySpeed.Download = e.PublicSpeed.Download = StatusIndicator(kBad);
         // A speed test that did not run must not count against "every test": the two remaining
         // ones are enough.
         e.StateSpeed.Ran = false;
       },
       "local_network", "todos os testes de velocidade"},
      {"EveryInternetSpeedTestBufferbloated",
       [](Evidence& e) {
         // All three tests show the delay under load, the one inside the state network too, so the
         // part they share, the user's own link, is blamed.
         e.CompanySpeed.LoadedLatency = e.PublicSpeed.LoadedLatency = StatusIndicator(kBad);
         e.StateSpeed.LoadedLatency = StatusIndicator(kBad);
       },
       "local_network", "a fila do enlace do usuário enche (bufferbloat)"},
      {"BufferbloatOnlyBeyondTheStateNetwork",
       [](Evidence& e) {
         // The state test uses the same user link and shows no delay, which clears that link. Two
         // bad tests are then not enough to name a culprit.
         e.CompanySpeed.LoadedLatency = e.PublicSpeed.LoadedLatency = StatusIndicator(kBad);
         e.StateSpeed.LoadedLatency = StatusIndicator(kGood);
       },
       "none", ""},
      {"EveryInternetSpeedTestRetransmits",
       [](Evidence& e) {
         // The text says "1.9 % or more" in all tests, so it must quote the smaller of 2.2 and
         // 1.9.
         e.CompanySpeed.UploadRetransmitPercent = 2.2;
         e.PublicSpeed.UploadRetransmitPercent = 1.9;
         e.StateSpeed.Ran = false;
       },
       "local_network", "O TCP reenviou 1.9 % ou mais dos segmentos do upload em todos os testes de velocidade"},
      {"RetransmitsOnlyBeyondTheStateNetwork",
       [](Evidence& e) {
         // Same reasoning as for the delay under load: 0.1 % inside the state network clears the
         // user's link, although the other two tests are at 3 %.
         e.CompanySpeed.UploadRetransmitPercent = e.PublicSpeed.UploadRetransmitPercent = 3;
         e.StateSpeed.UploadRetransmitPercent = 0.1;
       },
       "none", ""},
      {"RetransmitsInOneOfTwoInternetSpeedTests",
       [](Evidence& e) {
         // One test at 3 % and the other at 0.4 % do not agree, so the loss can't be placed on the
         // shared link.
         e.CompanySpeed.UploadRetransmitPercent = 3;
         e.PublicSpeed.UploadRetransmitPercent = 0.4;
       },
       "none", ""},
      {"CaptivePortal",
       [](Evidence& e) {
         // The key is the host redirected to, the value the hosts that were sent there. Company
         // and outside sites both land on the same foreign host, which no single service could
         // cause.
         e.ForeignRedirects["portal.hotel.example"] = {"kavrelo.example", "estado.example", "google.com", "nike.com"};
       },
       "proxy_or_portal", "redirecionam para portal.hotel.example"},
      {"CertificatesInterceptedEverywhere",
       [](Evidence& e) {
         // Failures in both groups are what separates interception from a company certificate
         // problem; the text counts them together, 15 + 5 = 20.
         e.Own = ServiceGroup{.Total = 15, .CertificateFailures = 15, .Sites = {"kavrelo.example"}};
         e.References = ServiceGroup{.Total = 5, .CertificateFailures = 5, .Sites = {"google.com"}};
       },
       "proxy_or_portal", "Certificado não confiável em 20 serviços"},
      {"OnlyTheProxyGoesOut",
       [](Evidence& e) {
         // Direct connections time out in both groups while the proxy answers, so the way out
         // exists but the quick check doesn't take it.
         e.Own = e.References = ServiceGroup{.Total = 5, .ConnectTimeouts = 5, .Sites = {}};
         e.ProxySet = e.ProxyProbed = e.ProxyAnswered = true;
         e.ProxyHost = "proxy.example";
       },
       "proxy_or_portal", "o teste rápido não usa o proxy"},
      {"EveryDirectConnectionRefused",
       [](Evidence& e) {
         // The references refuse as well. With only the company's services refusing, the culprit
         // is company_services instead.
         e.Own = ServiceGroup{.Total = 15, .Refused = 15, .Sites = {"estado.example"}};
         e.References = ServiceGroup{.Total = 5, .Refused = 5, .Sites = {"google.com"}};
       },
       "proxy_or_portal", "Todas as conexões diretas foram recusadas"},
      {"NamesAnsweredElsewhere",
       [](Evidence& e) {
         // The timeouts alone could look like a fault of the services. The address outside the
         // company's blocks explains them, so DNS must win.
         e.AnswersElsewhere = {"www.sistemas.estado.example → 192.0.2.80"};
         e.Own = ServiceGroup{.Total = 15, .ConnectTimeouts = 15, .Sites = {"estado.example"}};
       },
       "dns", "fora dos blocos da empresa: www.sistemas.estado.example → 192.0.2.80"},
      {"StateResolversDown",
       [](Evidence& e) {
         // The unreachable status page only lowers the infrastructure label. It must be explained
         // in a note and not compete with the resolvers for the blame.
         e.StateDNS = StatusIndicator(kBad);
         e.StatusPageState = "unreachable";
         e.Infra = StatusIndicator(kWarning);
       },
       "dns", "Infraestrutura ⚠️ Atenção vem da página de status"},
      {"NamesNotResolved",
       [](Evidence& e) { e.Own = ServiceGroup{.Total = 15, .NameFailures = 15, .Sites = {"estado.example"}}; }, "dns",
       "15 de 20 serviços falharam ao resolver o nome"},
      {"StateNetworkOutOfReach",
       [](Evidence& e) {
         // Unanswered pings, the reachability flag and the resolvers agree here; the filtered-ping
         // case below keeps the flag and the resolvers good.
         e.State = pings(4, 100);
         e.StateReachable = false;
         e.StateDNS = StatusIndicator(kBad);
       },
       "state_network", "Nenhum destino da Rede Estadual responde"},
      {"StateNetworkFailedThePreTest",
       [](Evidence& e) {
         e.State = PingGroup{};  // its targets are not pinged then
         e.StateReachable = false;
       },
       "state_network", "não respondeu ao teste inicial"},
      {"StateNetworkOnlyFiltersPings",
       [](Evidence& e) {
         // StateReachable and StateDNS stay good from healthy(), so the silent pings are
         // contradicted by other evidence and nobody is blamed.
         e.State = pings(4, 100);
         e.StateDivergence = true;
       },
       "none", "ela só filtra ping"},
      {"InternetOutOfReach",
       [](Evidence& e) {
         // The names are given again because the expected line lists both addresses. The company's
         // services still answer, which rules out the local network.
         e.Internet = pings(2, 100, {"198.18.0.10", "8.8.8.8"});
         e.PublicDNS = StatusIndicator(kBad);
         e.References = ServiceGroup{.Total = 5, .ConnectTimeouts = 5, .Sites = {}};
       },
       "internet", "Os destinos da internet (198.18.0.10, 8.8.8.8) não respondem"},
      {"ServicesRefuse",
       [](Evidence& e) { e.Own = ServiceGroup{.Total = 15, .Refused = 15, .Sites = {"estado.example"}}; },
       "company_services", "15 de 15 serviços da empresa recusam conexões"},
      {"ServicesSlow", [](Evidence& e) { e.Own.SlowServer = 15; }, "company_services", "demoram a responder"},
      {"ServicesFailDeepInspection", [](Evidence& e) { e.DeepBad = 7; }, "company_services",
       "Inspeção profunda: 7 de 7 serviços com falhas"},
      {"StatusPageOutage", [](Evidence& e) { e.StatusPageState = "outage"; }, "company_services",
       "informa uma interrupção"},
      {"SpeedServerBusy",
       [](Evidence& e) {
         // The bad download and upload labels come from the server turning transfers away, so they
         // must not be read as a slow link. The public and state tests stay good.
         e.CompanySpeed.TransfersFailed = e.CompanySpeed.ServerRefused = true;
         e.CompanySpeed.Download = e.CompanySpeed.Upload = StatusIndicator(kBad);
       },
       "company_services", "recusa as transferências"},
      {"StatusPageUnreadableOnly",
       [](Evidence& e) {
         // The same two settings as in StateResolversDown but with working resolvers: an
         // unreadable status page by itself is no fault.
         e.StatusPageState = "unreachable";
         e.Infra = StatusIndicator(kWarning);
       },
       "none", "não indica falha nos serviços da empresa"},
  };
  return cases;
}

// Searches evidence and notes alike, since an expected text may be in either. An empty text is
// found in any line, so a case with "" still needs at least one line in the two lists.
bool mentions(const report::Diagnosis& d, const std::string& text) {
  for (const auto* lines : {&d.Evidence, &d.LabelNotes}) {
    for (const std::string& line : *lines) {
      if (line.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

// Lays out the whole diagnosis for failure messages, so a wrong culprit can be traced to the lines
// that led to it.
std::string shown(const report::Diagnosis& d) {
  std::string text = d.Culprit + " " + std::to_string(d.Confidence) + "\n";
  for (const auto& line : d.Evidence) text += "  evidence: " + line + "\n";
  for (const auto& code : d.AlsoSuspected) text += "  also: " + code + "\n";
  for (const auto& line : d.LabelNotes) text += "  note: " + line + "\n";
  return text;
}

TEST(Diagnose, EachFaultNamesItsParty) {
  for (const RuleCase& c : ruleCases()) {
    Evidence e = healthy();
    c.Fault(e);
    const report::Diagnosis d = diagnose(e);
    EXPECT_EQ(d.Culprit, c.Culprit) << c.Name << "\n" << shown(d);
    EXPECT_TRUE(mentions(d, c.EvidenceHolds)) << c.Name << "\n" << shown(d);
    // The range from 40 to 95 holds for "none" as well: finding no fault also carries a
    // confidence, and it is never complete certainty.
    EXPECT_GE(d.Confidence, 40) << c.Name << "\n" << shown(d);
    EXPECT_LE(d.Confidence, 95) << c.Name;
    EXPECT_FALSE(d.Summary.empty()) << c.Name;
  }
}

TEST(Diagnose, FewerStepsLowerTheConfidenceWithoutChangingTheCulprit) {
  for (const RuleCase& c : ruleCases()) {
    Evidence full = healthy();
    c.Fault(full);
    // Copied after the fault is written, so the two differ in Coverage alone.
    Evidence partial = full;
    partial.Coverage = 0.35;
    const report::Diagnosis whole = diagnose(full), part = diagnose(partial);
    EXPECT_EQ(part.Culprit, whole.Culprit) << c.Name;
    // The comparison is strict, so the two values may not meet at a common lower or upper bound.
    EXPECT_LT(part.Confidence, whole.Confidence) << c.Name;
  }
}

TEST(Diagnose, AnotherPartyWithEvidenceIsAlsoSuspectedAndLowersTheConfidence) {
  Evidence e = healthy();
  e.Own = ServiceGroup{.Total = 15, .Refused = 15, .Sites = {"estado.example"}};
  // Taken before the second fault is added to the same Evidence, so the processor is the only
  // difference between the two confidences.
  const std::int64_t alone = diagnose(e).Confidence;
  e.CPU = StatusIndicator(kBad);
  const report::Diagnosis both = diagnose(e);
  EXPECT_EQ(both.Culprit, "company_services") << shown(both);
  // Compared as a whole list: the culprit itself must not appear among the others suspected.
  EXPECT_EQ(both.AlsoSuspected, std::vector<std::string>{"user_machine"}) << shown(both);
  EXPECT_LT(both.Confidence, alone);
}

TEST(Diagnose, WithoutMeasurementsTheCulpritIsUndeterminedWithTheReason) {
  // These start from a default Evidence, not from healthy(). The second case shows that a good
  // machine alone must not lead to "none", as nothing beyond it was measured. The strings are
  // parts of the reason the summary must give.
  const std::vector<std::pair<std::string, std::function<void(Evidence&)>>> partial = {
      {"nenhuma etapa de medição", [](Evidence&) {}},
      {"só a máquina foi medida",
       [](Evidence& e) {
         e.SystemMeasured = true;
         e.Coverage = 0.1;
         e.CPU = e.Memory = StatusIndicator(kGood);
       }},
  };
  for (const auto& [reason, fill] : partial) {
    Evidence e;
    fill(e);
    const report::Diagnosis d = diagnose(e);
    EXPECT_EQ(d.Culprit, "undetermined");
    EXPECT_NE(d.Summary.find(reason), std::string::npos) << d.Summary;
  }
}

// From a collected report: hosts split into the company's and the internet's by the installation's
// domains, redirects and resolver answers judged against the catalogue and the address blocks.
report::EndpointResult endpoint(std::string url, std::int64_t status, std::string redirect = "") {
  report::EndpointResult e;
  e.URL = std::move(url);
  // Any code but 0 gets the text "200 OK", 302 included; the real code is in StatusCode and the
  // redirect's target in RedirectHost.
  e.Status = status == 0 ? "DOWN" : "200 OK";
  e.StatusCode = status;
  e.RedirectHost = std::move(redirect);
  return e;
}

// Records the quick check as the only step, so what the other steps would measure is left out of
// the report. A case that adds their data adds the step's entry too.
report::FullReport quickCheckOnly(std::vector<report::EndpointResult> endpoints) {
  report::FullReport full;
  full.ExecutionLog.Steps = std::vector<report::ExecutionStep>{{"apphealth", true, true, ""}};
  full.AppHealth = std::move(endpoints);
  return full;
}

AnalysisSettings withCompanyDomains() {
  AnalysisSettings settings = testSettings();
  settings.CompanyDomains = {{"kavrelo.example", {"203.0.113.0/24"}}, {"estado.example", {"203.0.113.0/24"}}};
  return settings;
}

TEST(Diagnose, ReadsTheCollectedReport) {
  const AnalysisSettings settings = withCompanyDomains();
  struct Case {
    std::string Name;
    report::FullReport Full;
    std::string Culprit;
  };
  // Built apart from the table because it needs a second step and DNS answers. The first name
  // resolves inside the company's block, the second, asked of the local resolver, outside it; that
  // one answer has to be enough for "dns".
  report::FullReport elsewhere = quickCheckOnly({endpoint("https://www.google.com", 200)});
  elsewhere.ExecutionLog.Steps.push_back({"nethealth", true, true, ""});
  elsewhere.NetHealth.DNSQueries =
      std::vector<report::DNSQueryResult>{{"www.sistemas.estado.example", "10.1.1.2", std::chrono::milliseconds(3),
                                           std::vector<std::string>{"203.0.113.18"}, ""},
                                          {"caixaentrada.sistemas.estado.example", "127.0.0.53",
                                           std::chrono::milliseconds(3), std::vector<std::string>{"192.0.2.80"}, ""}};
  // In the portal case, company and outside sites all redirect to one host that belongs to none of
  // them.
  const std::vector<Case> cases = {
      {"portal",
       quickCheckOnly({endpoint(kSanityURL, 302, "login.portal.example"),
                       endpoint("https://www.google.com", 302, "login.portal.example"),
                       endpoint("https://github.com", 302, "login.portal.example"),
                       endpoint("https://www.sistemas.estado.example", 302, "login.portal.example"),
                       endpoint("https://api.kavrelo.example", 302, "login.portal.example")}),
       "proxy_or_portal"},
      // Redirects within a site or to another service of the catalogue are the services' own.
      {"own redirects",
       quickCheckOnly({endpoint("https://www.google.com", 301, "google.com"),
                       endpoint("https://www.sistemas.estado.example", 302, "login.sistemas.estado.example"),
                       endpoint("https://www.estado.example", 302, "github.com"),
                       endpoint("https://api.kavrelo.example", 200)}),
       "none"},
      {"answer outside the blocks", elsewhere, "dns"},
  };
  for (const Case& c : cases) {
    const report::AnalyzedReport analyzed = Analyze(settings, {}, c.Full);
    // Stops the test when there is no diagnosis, since the next line dereferences it.
    ASSERT_TRUE(analyzed.Analysis.Diagnosis) << c.Name;
    EXPECT_EQ(analyzed.Analysis.Diagnosis->Culprit, c.Culprit) << c.Name << "\n" << shown(*analyzed.Analysis.Diagnosis);
  }
}

TEST(Diagnose, CostsNothingMeasurable) {
  std::vector<report::EndpointResult> endpoints;
  for (int i = 0; i < 25; ++i) endpoints.push_back(endpoint("https://s" + std::to_string(i) + ".estado.example", 200));
  const report::FullReport full = quickCheckOnly(endpoints);
  const AnalysisSettings settings = withCompanyDomains();
  // Done once, outside the timed part: the loop measures only gathering the evidence and
  // diagnosing, on 25 endpoints.
  const report::AnalyzedReport analyzed = Analyze(settings, {}, full);
  constexpr int kRounds = 200;
  // The steady clock is monotonic, so a change of the system time can't distort the measurement.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    const report::Diagnosis d = diagnose(gatherEvidence(settings, {}, full, analyzed.Analysis));
    // Checks the result in the timed loop as well, so a fast but wrong diagnosis does not pass.
    ASSERT_EQ(d.Culprit, "none");
  }
  // Under a millisecond each, with room for a sanitizer's slowdown on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kRounds * std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace quorvane::analysis
