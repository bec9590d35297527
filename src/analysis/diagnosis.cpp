// The diagnosis: whose fault a slow or failing service probably is. Every rule reads facts of
// the report and either points to a party, with a weight and a sentence of evidence, or clears
// one. The party with the most weight is the culprit; what the other parties gathered makes the
// confidence smaller, and so does every step that did not run. docs/DIAGNOSIS.md holds the
// table of rules for the support desk.

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "analysis/evidence.hpp"
#include "analysis/internal.hpp"
#include "analysis/labels.hpp"
#include "report/culprits.hpp"

namespace quorvane::analysis {

namespace {

// In the order of report::kCulprits.
enum class Culprit {
  UserMachine,
  LocalNetwork,
  DNS,
  ProxyOrPortal,
  Internet,
  StateNetwork,
  CompanyServices,
};
constexpr std::size_t kCulprits = 7;

static_assert(report::kCulprits.size() == kCulprits);

// How much one finding weighs: a strong one alone names the culprit with confidence.
constexpr int kStrong = 60;
constexpr int kMedium = 35;
constexpr int kWeak = 15;

// A party becomes "also suspected" with at least this much weight.
constexpr int kSuspected = kMedium;
// Evidence lines kept per diagnosis.
constexpr std::size_t kMaxEvidence = 8;
// Unrelated services: a fault seen on this many different sites is no single service's.
constexpr std::size_t kManySites = 3;
// The share of the upload's segments TCP sent again from which the path loses packets.
constexpr double kLossyRetransmitPercent = 1.0;

struct Finding {
  Culprit Party;
  int Weight;
  std::string Text;
};

class Case {
 public:
  void point(Culprit party, int weight, std::string text) { findings_.push_back({party, weight, std::move(text)}); }
  // A fact that speaks for a party being fine: shown under a diagnosis that found nothing.
  void clear(std::string text) { cleared_.push_back(std::move(text)); }
  // A label above that points elsewhere than the evidence.
  void note(std::string text) { notes_.push_back(std::move(text)); }

  report::Diagnosis conclude(const Evidence& e) const;

 private:
  std::array<int, kCulprits> scores() const;

  std::vector<Finding> findings_;
  std::vector<std::string> cleared_;
  std::vector<std::string> notes_;
};

std::string percent(double value) { return fmt::format("{:.0f} %", value); }

std::string joined(const std::vector<std::string>& items, std::size_t limit = 3) {
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < limit; ++i) text += (i == 0 ? "" : ", ") + items[i];
  if (items.size() > limit) text += fmt::format(" e mais {}", items.size() - limit);
  return text;
}

bool bad(std::string_view label) { return label == kBad; }
bool badOrWarned(std::string_view label) { return label == kBad || label == kWarning; }

// The machine itself: its processor, memory and disk.
void judgeMachine(const Evidence& e, Case& c) {
  if (!e.SystemMeasured) return;
  if (bad(e.CPU)) c.point(Culprit::UserMachine, kMedium, "Processador da máquina ocupado: " + percent(e.CPUPercent));
  if (bad(e.Memory)) {
    c.point(Culprit::UserMachine, kMedium, "Memória da máquina quase esgotada: " + percent(e.MemoryPercent));
  }
  if (bad(e.DiskUsage)) c.point(Culprit::UserMachine, kWeak, "Disco da máquina quase cheio");
  if (!bad(e.CPU) && !bad(e.Memory)) c.clear("Processador e memória da máquina dentro dos limites");
}

void judgeLinkUnderTransfers(const Evidence& e, Case& c);

// The link between the machine and its gateway, and what crosses it.
void judgeLink(const Evidence& e, Case& c) {
  const PingGroup& gw = e.Gateway;
  const bool beyondMeasured = e.State.measured() || e.Internet.measured();
  const bool beyondAnswers = e.State.anyAnswers() || e.Internet.anyAnswers();
  const double beyondMinLoss =
      std::min(e.State.measured() ? e.State.MinLoss : 100.0, e.Internet.measured() ? e.Internet.MinLoss : 100.0);
  if (gw.measured() && gw.allSilent() && beyondMeasured && !beyondAnswers) {
    c.point(Culprit::LocalNetwork, kStrong, "Nenhum destino responde a ping, nem o gateway da rede local");
  } else if (gw.measured() && gw.allSilent() && beyondAnswers) {
    c.clear("O gateway não responde a ping, mas os destinos além dele respondem: ele só filtra ping");
    if (bad(e.GatewayLabel)) {
      c.note(
          fmt::format("Status Geral {} vem do gateway, que só não responde a ping: os destinos além dele "
                      "respondem (menor perda {})",
                      e.Overall, percent(beyondMinLoss)));
    }
  } else if (gw.measured() && gw.MaxLoss > 0 && beyondMeasured && beyondMinLoss > 0) {
    c.point(Culprit::LocalNetwork, kStrong,
            fmt::format("Perda de pacotes já no gateway ({}) e em todos os destinos além dele (a partir de {})",
                        percent(gw.MaxLoss), percent(beyondMinLoss)));
  } else if (gw.measured() && gw.MaxLoss > 0 && beyondMeasured) {
    c.clear("O gateway perde pings, mas os destinos além dele respondem sem perda");
  } else if (gw.measured() && gw.Slow > 0) {
    c.point(Culprit::LocalNetwork, kWeak, "O gateway da rede local responde devagar");
  } else if (gw.measured()) {
    c.clear("O gateway da rede local responde sem perda");
  }

  // Large packets lost on the way: connections open, then nothing more, on unrelated sites.
  const int stalled = e.Own.Stalled + e.References.Stalled;
  if (e.Own.Stalled > 0 && e.References.Stalled > 0 && e.Own.Sites.size() + e.References.Sites.size() >= kManySites &&
      stalled >= static_cast<int>(kManySites)) {
    c.point(Culprit::LocalNetwork, kStrong,
            fmt::format("{} serviços de sites diferentes abrem a conexão e depois param de responder: pacotes "
                        "grandes se perdem no caminho (MTU)",
                        stalled));
  }

  judgeLinkUnderTransfers(e, c);
}

// The user's link as the speed tests' transfers show it.
void judgeLinkUnderTransfers(const Evidence& e, Case& c) {
  // Every speed test slow with a good latency: the narrowest part is the user's own link.
  const std::array<const SpeedFacts*, 2> internetTests = {&e.CompanySpeed, &e.PublicSpeed};
  int ran = 0, slow = 0;
  for (const SpeedFacts* test : internetTests) {
    if (!test->Ran || test->TransfersFailed) continue;
    ++ran;
    if (test->slow() && !bad(test->Latency)) ++slow;
  }
  const bool stateFast = e.StateSpeed.Ran && !e.StateSpeed.TransfersFailed && !e.StateSpeed.slow();
  if (slow > 0 && slow == ran && !stateFast) {
    c.point(Culprit::LocalNetwork, ran > 1 ? kMedium : kWeak,
            ran > 1 ? "Download ou upload lentos em todos os testes de velocidade, com latência boa: o gargalo é o "
                      "enlace do usuário"
                    : "Download ou upload lentos no teste de velocidade, com latência boa");
  }

  // A latency that grows by 200 ms or more as soon as a transfer runs is a queue that fills
  // (bufferbloat). In every internet test, unless the state network's test stays calm (the queue
  // would then lie beyond the user's link), it is in the user's own link.
  int loadMeasured = 0, bloated = 0;
  for (const SpeedFacts* test : internetTests) {
    if (!test->loadGraded()) continue;
    ++loadMeasured;
    if (bad(test->LoadedLatency)) ++bloated;
  }
  const bool stateCalm = e.StateSpeed.loadGraded() && !bad(e.StateSpeed.LoadedLatency);
  if (bloated > 0 && bloated == loadMeasured && !stateCalm) {
    c.point(Culprit::LocalNetwork, loadMeasured > 1 ? kMedium : kWeak,
            loadMeasured > 1 ? "A latência sobe 200 ms ou mais durante as transferências em todos os testes de "
                               "velocidade: a fila do enlace do usuário enche (bufferbloat)"
                             : "A latência sobe 200 ms ou mais durante as transferências do teste de velocidade");
  }

  // TCP sending again 1 % or more of the upload's segments is loss on the path, not a queue that
  // overflows now and then (which costs a small fraction of that). In every internet test, unless
  // the state network's test sends cleanly (the loss would then lie beyond the user's link), it is
  // the user's own link that loses packets.
  int retransmitsMeasured = 0, lossy = 0;
  double leastRetransmitted = 100;
  for (const SpeedFacts* test : internetTests) {
    if (!test->Ran || !test->UploadRetransmitPercent) continue;
    ++retransmitsMeasured;
    if (*test->UploadRetransmitPercent < kLossyRetransmitPercent) continue;
    ++lossy;
    leastRetransmitted = std::min(leastRetransmitted, *test->UploadRetransmitPercent);
  }
  const bool stateSendsCleanly = e.StateSpeed.Ran && e.StateSpeed.UploadRetransmitPercent &&
                                 *e.StateSpeed.UploadRetransmitPercent < kLossyRetransmitPercent;
  if (lossy > 0 && lossy == retransmitsMeasured && !stateSendsCleanly) {
    c.point(Culprit::LocalNetwork, lossy > 1 ? kMedium : kWeak,
            fmt::format("O TCP reenviou {:.1f} % ou mais dos segmentos do upload {}: o enlace perde pacotes",
                        leastRetransmitted, lossy > 1 ? "em todos os testes de velocidade" : "no teste de velocidade"));
  }
}

// The resolvers: the state's, the public ones and the machine's own.
void judgeNames(const Evidence& e, Case& c) {
  if (!e.AnswersElsewhere.empty() || !e.ConnectedElsewhere.empty()) {
    std::vector<std::string> answers = e.AnswersElsewhere;
    answers.insert(answers.end(), e.ConnectedElsewhere.begin(), e.ConnectedElsewhere.end());
    c.point(Culprit::DNS, kStrong + kMedium,
            "O DNS respondeu endereços fora dos blocos da empresa: " + joined(answers));
  }
  // The state's resolvers judged while the state network itself answers.
  if (e.StateReachable && e.State.anyAnswers() && badOrWarned(e.StateDNS)) {
    c.point(Culprit::DNS, bad(e.StateDNS) ? kStrong : kMedium,
            fmt::format("Servidores DNS da Rede Estadual com falha ({}), com a Rede Estadual respondendo a ping",
                        e.StateDNS));
  }
  if (bad(e.SystemDNS)) c.point(Culprit::DNS, kStrong, "O DNS configurado na máquina não respondeu às consultas");
  if (bad(e.PublicDNS) && e.Internet.anyAnswers()) {
    c.point(Culprit::DNS, kMedium, "Os DNS públicos não respondem, embora a internet responda a ping");
  }
  const int nameFailures = e.Own.NameFailures + e.References.NameFailures;
  const int services = e.Own.Total + e.References.Total;
  if (nameFailures >= static_cast<int>(kManySites) ||
      (services > 0 && nameFailures * 2 >= services && nameFailures > 0)) {
    c.point(Culprit::DNS, kStrong,
            fmt::format("{} de {} serviços falharam ao resolver o nome", nameFailures, services));
  }
  const int slowLookups = e.Own.SlowLookup + e.References.SlowLookup;
  if (services > 0 && slowLookups * 2 >= services && slowLookups > 0) {
    c.point(Culprit::DNS, kMedium, fmt::format("{} de {} serviços demoraram a resolver o nome", slowLookups, services));
  }
}

// Something between the user and every service: a captive portal, a proxy, an interception.
void judgeInterception(const Evidence& e, Case& c) {
  for (const auto& [host, sites] : e.ForeignRedirects) {
    if (sites.size() < kManySites) continue;
    c.point(Culprit::ProxyOrPortal, kStrong + kMedium,
            fmt::format("{} sites diferentes redirecionam para {}, fora do catálogo: um portal de acesso", sites.size(),
                        host));
    c.note("Os serviços aparecem como UP porque o portal responde por eles com um redirecionamento");
  }
  const int certificates = e.Own.CertificateFailures + e.References.CertificateFailures;
  if (certificates >= static_cast<int>(kManySites) && e.Own.CertificateFailures > 0 &&
      e.References.CertificateFailures > 0) {
    c.point(Culprit::ProxyOrPortal, kStrong,
            fmt::format("Certificado não confiável em {} serviços de sites diferentes: interceptação no caminho ou "
                        "certificados da máquina",
                        certificates));
    c.point(Culprit::UserMachine, kMedium, "Os certificados confiáveis da máquina podem estar desatualizados");
  }
  // Every connection refused, the company's and the internet's alike, and no proxy that answers:
  // the network lets nothing out directly (a proxy it requires, or a firewall).
  const ServiceGroup& own = e.Own;
  const ServiceGroup& refs = e.References;
  if (own.Total > 0 && refs.Total > 0 && own.Refused == own.Total && refs.Refused == refs.Total && !e.ProxyAnswered) {
    c.point(Culprit::ProxyOrPortal, kMedium,
            "Todas as conexões diretas foram recusadas, da empresa e da internet: a rede não deixa sair sem "
            "um proxy, ou um firewall bloqueia");
  }
  if (e.ProxySet && e.ProxyProbed && e.ProxyAnswered) {
    c.point(Culprit::ProxyOrPortal, kStrong + kMedium,
            "Sem resposta direta, mas o proxy configurado (" + e.ProxyHost +
                ") alcança os serviços: esta rede só sai pelo proxy");
    c.note("Os serviços aparecem como DOWN porque o teste rápido não usa o proxy");
  } else if (e.ProxySet && e.ProxyProbed) {
    c.point(Culprit::ProxyOrPortal, kMedium, "O proxy configurado (" + e.ProxyHost + ") também não respondeu");
  }
}

// The internet beyond the state network: its references, its resolvers, the public speed test.
void judgeInternet(const Evidence& e, Case& c) {
  if (e.Internet.allSilent() && e.State.anyAnswers()) {
    c.point(Culprit::Internet, kStrong,
            "Os destinos da internet (" + joined(e.Internet.Names) + ") não respondem, e a Rede Estadual responde");
  } else if (e.Internet.measured() && e.Internet.Slow > 0 && e.State.measured() && e.State.Slow == 0 &&
             e.State.anyAnswers()) {
    c.point(Culprit::Internet, kMedium, "Os destinos da internet respondem devagar, e a Rede Estadual não");
  } else if (e.Internet.measured() && e.Internet.anyAnswers()) {
    c.clear("Os destinos da internet respondem");
  }
  const ServiceGroup& refs = e.References;
  const ServiceGroup& own = e.Own;
  if (refs.Total > 0 && refs.Answered == 0 && own.Answered > 0) {
    c.point(Culprit::Internet, kMedium,
            "Nenhum site de referência da internet respondeu, e os serviços da empresa sim");
  }
  if (refs.Total > 0 && refs.SlowServer * 2 >= refs.Total && refs.SlowServer > 0 && own.SlowServer == 0) {
    c.point(Culprit::Internet, kWeak, "Os sites de referência da internet respondem devagar");
  }
}

// The state network: its targets, its speed test.
void judgeStateNetwork(const Evidence& e, Case& c) {
  if (e.State.allSilent() && e.Internet.anyAnswers() && !e.StateDivergence) {
    c.point(Culprit::StateNetwork, kStrong, "Nenhum destino da Rede Estadual responde, e a internet responde");
  } else if (e.NetworkMeasured && !e.StateReachable && !e.StateDivergence && !e.State.measured() &&
             e.Internet.anyAnswers()) {
    // The pre-test found the state network out of reach and its targets were not pinged. A
    // machine that should not be on it (at home, without VPN) gives the same: medium weight.
    c.point(Culprit::StateNetwork, kMedium, "A Rede Estadual não respondeu ao teste inicial, e a internet responde");
  } else if (e.StateDivergence) {
    c.clear("A Rede Estadual não responde a ping, mas responde HTTP: ela só filtra ping");
  } else if (e.State.measured() && e.State.MinLoss > 2 && e.Gateway.MaxLoss == 0 && e.Internet.MinLoss == 0) {
    c.point(
        Culprit::StateNetwork, kMedium,
        fmt::format("Perda de pacotes só nos destinos da Rede Estadual (a partir de {})", percent(e.State.MinLoss)));
  } else if (e.State.measured() && e.State.Slow > 0 && e.Internet.measured() && e.Internet.Slow == 0) {
    c.point(Culprit::StateNetwork, kMedium, "Os destinos da Rede Estadual respondem devagar, e a internet não");
  } else if (e.State.measured() && e.State.anyAnswers()) {
    c.clear("Os destinos da Rede Estadual respondem");
  }
  const SpeedFacts& state = e.StateSpeed;
  const SpeedFacts& company = e.CompanySpeed;
  if (state.Ran && !state.TransfersFailed && state.slow() && company.Ran && !company.TransfersFailed &&
      !company.slow()) {
    c.point(Culprit::StateNetwork, kMedium, "Teste de velocidade lento só pela Rede Estadual");
  }
}

// The company's own services: their answers, the status page, the deep inspection.
void judgeCompany(const Evidence& e, Case& c) {
  const ServiceGroup& own = e.Own;
  const ServiceGroup& refs = e.References;
  // Connections to the reference sites say more than pings, which a firewall may let through.
  const bool othersAnswer = refs.Total > 0 ? refs.Answered > 0 : e.State.anyAnswers() || e.Internet.anyAnswers();
  if (own.Refused > 0 && othersAnswer) {
    c.point(Culprit::CompanyServices, own.Refused * 2 >= own.Total ? kStrong : kMedium,
            fmt::format("{} de {} serviços da empresa recusam conexões", own.Refused, own.Total));
  }
  if (own.SlowServer > 0 && refs.SlowServer * 2 < std::max(refs.Total, 1)) {
    c.point(Culprit::CompanyServices, own.SlowServer * 2 >= own.Total ? kStrong : kMedium,
            fmt::format("{} de {} serviços da empresa demoram a responder com a conexão rápida", own.SlowServer,
                        own.Total));
  }
  if (own.ServerErrors > 0) {
    c.point(
        Culprit::CompanyServices, own.ServerErrors * 2 >= own.Total ? kStrong : kMedium,
        fmt::format("{} de {} serviços da empresa respondem com erro do servidor (5xx)", own.ServerErrors, own.Total));
  }
  if (own.ConnectTimeouts > 0 && refs.Answered > 0 && e.AnswersElsewhere.empty()) {
    c.point(Culprit::CompanyServices, kMedium,
            fmt::format("{} serviços da empresa não aceitam conexão a tempo, e os sites da internet respondem",
                        own.ConnectTimeouts));
    c.point(Culprit::StateNetwork, kWeak, "O caminho até os serviços da empresa pode estar bloqueado");
  }
  if (e.DeepBad > 0) {
    c.point(Culprit::CompanyServices, kStrong,
            fmt::format("Inspeção profunda: {} de {} serviços com falhas", e.DeepBad, e.DeepTotal));
  }
  if (e.StatusPageState == "outage") {
    c.point(Culprit::CompanyServices, kStrong, "A página de status da empresa informa uma interrupção");
  } else if (e.StatusPageState == "degraded") {
    c.point(Culprit::CompanyServices, kMedium, "A página de status da empresa informa serviços degradados");
  } else if (e.StatusPageState == "unreachable" && badOrWarned(e.Infra)) {
    c.note(
        fmt::format("Infraestrutura {} vem da página de status, que não pôde ser lida daqui: não indica falha "
                    "nos serviços da empresa",
                    e.Infra));
  }
  const SpeedFacts& speed = e.CompanySpeed;
  if (speed.Ran && speed.LatencyAnswered && speed.TransfersFailed && speed.ServerRefused) {
    c.point(Culprit::CompanyServices, kMedium,
            "O servidor de velocidade da empresa responde, mas recusa as transferências");
  }
  if (own.Total > 0 && own.Answered == own.Total && own.SlowServer == 0 && own.ServerErrors == 0) {
    c.clear(fmt::format("Todos os {} serviços da empresa responderam", own.Total));
  }
}

std::array<int, kCulprits> Case::scores() const {
  std::array<int, kCulprits> score{};
  for (const Finding& finding : findings_) score[static_cast<std::size_t>(finding.Party)] += finding.Weight;
  return score;
}

report::Diagnosis Case::conclude(const Evidence& e) const {
  report::Diagnosis d;
  d.LabelNotes = notes_;
  const std::array<int, kCulprits> score = scores();
  const auto top = static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin());
  // The weakest finding alone is a hint, not a culprit.
  if (score[top] < kMedium) {
    d.Culprit = std::string(report::kNoCulprit);
    d.Confidence = std::lround(85 * e.Coverage);
    d.Summary = "Nenhuma falha encontrada: a máquina, a rede e os serviços medidos responderam normalmente.";
    d.Evidence = cleared_;
    for (const Finding& finding : findings_) d.Evidence.push_back("Indício fraco: " + finding.Text);
    return d;
  }
  int second = 0;
  for (std::size_t i = 0; i < kCulprits; ++i) {
    if (i != top) second = std::max(second, score[i]);
  }
  d.Culprit = std::string(report::kCulprits[top].Code);
  d.Summary = std::string(report::kCulprits[top].Summary);
  const double strength = std::min(95.0, 35.0 + 0.6 * score[top] - 0.4 * second);
  d.Confidence = std::clamp<std::int64_t>(std::lround(strength * (0.5 + 0.5 * e.Coverage)), 10, 95);

  std::vector<const Finding*> forCulprit;
  for (const Finding& finding : findings_) {
    if (static_cast<std::size_t>(finding.Party) == top) forCulprit.push_back(&finding);
  }
  std::stable_sort(forCulprit.begin(), forCulprit.end(),
                   [](const Finding* a, const Finding* b) { return a->Weight > b->Weight; });
  for (const Finding* finding : forCulprit) {
    if (d.Evidence.size() < kMaxEvidence) d.Evidence.push_back(finding->Text);
  }
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < kCulprits; ++i) {
    if (i != top && score[i] >= kSuspected) others.push_back(i);
  }
  std::stable_sort(others.begin(), others.end(), [&](std::size_t a, std::size_t b) { return score[a] > score[b]; });
  for (std::size_t i : others) d.AlsoSuspected.push_back(std::string(report::kCulprits[i].Code));
  return d;
}

report::Diagnosis undetermined(std::string reason) {
  report::Diagnosis d;
  d.Culprit = std::string(report::kUndetermined);
  d.Summary = "Não foi possível determinar a causa: " + reason;
  return d;
}

}  // namespace

report::Diagnosis diagnose(const Evidence& e) {
  const bool anyMeasurement = e.SystemMeasured || e.NetworkMeasured || e.ServicesMeasured || e.CompanySpeed.Ran ||
                              e.StateSpeed.Ran || e.PublicSpeed.Ran || e.DeepMeasured;
  if (!anyMeasurement) {
    return undetermined("nenhuma etapa de medição foi executada (máquina, rede, serviços ou velocidade).");
  }
  Case c;
  judgeMachine(e, c);
  judgeLink(e, c);
  judgeNames(e, c);
  judgeInterception(e, c);
  judgeInternet(e, c);
  judgeStateNetwork(e, c);
  judgeCompany(e, c);
  report::Diagnosis d = c.conclude(e);
  // Only the machine was measured: nothing said about the network, so no verdict on it.
  if (d.Culprit == report::kNoCulprit && !e.NetworkMeasured && !e.ServicesMeasured && !e.CompanySpeed.Ran &&
      !e.PublicSpeed.Ran && !e.StateSpeed.Ran && !e.DeepMeasured) {
    return undetermined("só a máquina foi medida; rede e serviços não foram testados.");
  }
  return d;
}

}  // namespace quorvane::analysis
