/*
 * Builds the text of step 2, the network diagnosis, by joining blocks in a fixed order from the
 * local interfaces to the divergence notice. The helpers read the measurements, the analysis or
 * both, and return finished lines; the ratings are printed as the analysis gives them. The
 * traceroute and divergence helpers return an empty string to leave their block out, while the
 * interface, resolver and gateway helpers print a notice in place of missing data.
 */
#include <fmt/printf.h>

#include "platform/netaddr/netaddr.hpp"
#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

namespace {

using platform::netaddr::Address;

bool isLoopback(Address address) { return address.Value >> 24 == 127; }

std::string interfaceLines(const std::vector<report::InterfaceInfo>& interfaces) {
  std::string out = "\n  --- Configuração de Rede Local ---\n";
  if (interfaces.empty()) {
    return out + fmt::sprintf("  └─ [%s] Nenhuma interface de rede ativa encontrada.\n", report::kWarning);
  }
  for (const report::InterfaceInfo& interface : interfaces) {
    out += fmt::sprintf("  ├─ Interface: %s (%s)\n", interface.Name, interface.MAC);
    for (const std::string& entry : itemsOf(interface.IPAddresses)) {
      const auto address = platform::netaddr::InterfaceIPv4(entry);
      // Entries that yield no IPv4 address and loopback addresses are passed over; the interface
      // keeps its heading line even if none of its entries is printed.
      if (address && !isLoopback(*address)) out += fmt::sprintf("  │    └─ IPv4: %s\n", address->String());
    }
  }
  return out;
}

std::string resolverLines(const std::vector<std::string>& servers) {
  std::string out = "\n  --- Servidores DNS do Sistema ---\n";
  if (servers.empty()) {
    return out + fmt::sprintf("  └─ [%s] Não foi possível detectar servidores DNS configurados.\n", report::kWarning);
  }
  for (std::size_t i = 0; i < servers.size(); ++i) {
    // The last server gets the closing branch: with three servers the flag is true at i = 2.
    out += fmt::sprintf("%s %s\n", branch(i + 1 == servers.size()), servers[i]);
  }
  return out;
}

std::string vpnVerdict(const report::VPNAnalysisResult& vpn) {
  // The two ends of the scale are settled before IsDetected is looked at, so the flag only chooses
  // the wording from 1 to 99. A likelihood of 60 reads as high when the flag is set and as low
  // when it is not.
  if (vpn.Likelihood == 0) return "Uso de VPN: Não Detectado (0%)";
  if (vpn.Likelihood == 100) return "Uso de VPN: Detectado (100%)";
  if (vpn.IsDetected) return fmt::sprintf("Alta probabilidade (%d%%) de Uso de VPN.", vpn.Likelihood);
  return fmt::sprintf("Baixa Probabilidade (%d%%) de uso de VPN.", vpn.Likelihood);
}

std::string vpnLines(const report::VPNAnalysisResult& vpn) {
  std::string out = "\n  --- Análise de Conectividade VPN ---\n";
  out += fmt::sprintf("  Status: %s\n", vpn.Status);
  // At zero the verdict closes the block, and factors are not listed even if there are some.
  if (vpn.Likelihood == 0) return out + fmt::sprintf("  └─ %s\n", vpnVerdict(vpn));
  out += fmt::sprintf("  ├─ %s\n", vpnVerdict(vpn));
  const std::vector<std::string>& factors = itemsOf(vpn.Factors);
  if (!factors.empty()) out += "  │  Evidências:\n";
  for (std::size_t i = 0; i < factors.size(); ++i) {
    out += fmt::sprintf("%s %s\n", i + 1 == factors.size() ? "  │   └─" : "  │   ├─", factors[i]);
  }
  return out + "  └──────────────────────────────────────────\n";
}

// The tool's command line, unless it was never found out.
std::string commandLine(const std::string& command) {
  if (command.empty() || command == "unknown") return "";
  return fmt::sprintf("  └─ Comando: %s\n", command);
}

std::string gatewayLines(const report::NetworkHealth& network, const report::AnalysisResults& analysis) {
  std::string out = "\n  --- Teste de Conectividade com o Gateway Padrão ---\n";
  out += fmt::sprintf("  Status: %s\n", analysis.GatewayPingStatus);
  out += commandLine(network.PingCmd);
  // An empty target means the gateway's address is not known. The status and the command are
  // printed before this test, so they appear in either case.
  if (network.GatewayPing.Target.empty()) {
    return out + fmt::sprintf("  └─ [%s] Não foi possível determinar o IP do gateway.\n", report::kWarning);
  }
  return out + formatPingResult("Gateway (" + network.GatewayPing.Target + ")", network.GatewayPing);
}

std::string targetPingLines(const report::NetworkHealth& network, const report::AnalysisResults& analysis) {
  std::string out = "\n  --- Teste de Qualidade de Link (Ping) para Alvos Específicos ---\n";
  out += fmt::sprintf("  Status Ping Rede Estadual: %s\n", analysis.RedeEstadualPingStatus);
  out += fmt::sprintf("  Status Ping Internet: %s\n", analysis.InternetPingStatus);
  for (const report::PingResult& ping : itemsOf(network.TargetPings)) {
    // A ping without a target has nothing to be named by and is left out.
    if (!ping.Target.empty()) out += formatPingResult(ping.Target, ping);
  }
  return out;
}

std::string dnsLines(const report::NetworkHealth& network, const report::AnalysisResults& analysis) {
  std::string out = "\n  --- Teste de Velocidade de Resolução DNS ---\n";
  out += fmt::sprintf("  Status DNS Rede Estadual: %s\n", analysis.RedeEstadualDNSStatus);
  out += fmt::sprintf("  Status DNS Internet: %s\n", analysis.InternetDNSStatus);
  out += fmt::sprintf("  Status DNS do Sistema: %s\n", analysis.SystemDNSStatus);
  // Domains in the order of their first lookup; each domain's lookups in list order.
  std::vector<std::string> domains;
  // The map sorts by name, which is why the order of first appearance is kept apart in the list
  // above. Lookups of b, a and b again print b with its two results, then a.
  std::map<std::string, std::string> lookups;
  for (const report::DNSQueryResult& query : itemsOf(network.DNSQueries)) {
    // try_emplace adds an empty text only for a new domain and otherwise finds the existing one,
    // so the line below can append in both cases.
    auto [entry, added] = lookups.try_emplace(query.Domain);
    if (added) domains.push_back(query.Domain);
    entry->second += formatDNSQueryResult(query);
  }
  for (const std::string& domain : domains) {
    out += fmt::sprintf("\n# Resolvendo domínio: %s\n", domain) + lookups[domain];
  }
  return out;
}

std::string tracerouteLines(const report::NetworkHealth& network) {
  const bool anyRoute = network.Traceroutes && !network.Traceroutes->empty();
  // Without routes the block is left out, unless the mode is "skipped": then the heading and any
  // known command are printed alone.
  if (!anyRoute && network.TracerouteMode != "skipped") return "";
  std::string out = "\n  --- Teste de Rota (Traceroute) ---\n";
  out += commandLine(network.TracerouteCmd);
  if (!anyRoute) return out;
  // The optional can be dereferenced here because anyRoute is true only when it holds a map.
  for (const auto& [target, hops] : *network.Traceroutes) {
    out += fmt::sprintf("\n# Rota para: %s\n", target) + formatTracerouteResult(hops);
  }
  return out;
}

std::string divergenceLines(const report::NetworkHealth& network, const report::AnalysisResults& analysis) {
  // Either sign is enough to print the notice; it is left out only when the status is empty and
  // the flag is not set.
  if (analysis.EstadualDivergencyStatus.empty() && !network.EstadualDivergency) return "";
  std::string out = fmt::sprintf("\n --- %s de Rede detectada ---\n", analysis.EstadualDivergencyStatus);
  out += " Teste de Ping ICMP falhou, porém HTTP Ping teve sucesso.\n";
  out += "      Investigar:\n";
  out += "        ├─ Possível bloqueio de firewall.\n";
  out += "        └─ Inconsistência na tabela de roteamento.\n";
  return out;
}

}  // namespace

std::string formatNetworkHealth(const StepTimings& timings, const report::NetworkHealth& network,
                                const report::AnalysisResults& analysis) {
  // Known interfaces are enough to print the section, even when no time was recorded for the step.
  if (!stepRan(timings, report::Step::NetHealth) && itemsOf(network.InterfaceInfo).empty()) return "";
  std::string out = fmt::sprintf("\n--- [Etapa 2] Resultados do Diagnóstico de Rede %s ---\n",
                                 formatStepTime(timings, report::Step::NetHealth));
  out += interfaceLines(itemsOf(network.InterfaceInfo));
  out += resolverLines(itemsOf(network.SystemDNS.Servers));
  // The routing table has no notice for missing data: without routes its heading is dropped too.
  // The test also ensures that the optional holds a list before it is dereferenced.
  if (!itemsOf(network.RoutingTable).empty()) {
    out += "\n  --- Tabela de Roteamento (IPv4) ---\n" + formatRoutingTable(*network.RoutingTable);
  }
  out += vpnLines(analysis.VPNAnalysis);
  out += gatewayLines(network, analysis);
  out += targetPingLines(network, analysis);
  out += dnsLines(network, analysis);
  out += tracerouteLines(network);
  out += divergenceLines(network, analysis);
  out += kSectionRule;
  return out;
}

}  // namespace quorvane::presenter
