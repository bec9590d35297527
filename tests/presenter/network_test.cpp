/*
 * Checks the network section, mostly through formatNetworkHealth, which prints the measured record
 * next to the labels of the analysis. A full sample is compared with a fixture and an empty record
 * with a literal; the other tests fill only the fields they are about, and some cut their block
 * out of the text with between. Where a test passes a nethealth timing of 1 ms, that timing is
 * what makes the section appear at all. Single DNS lookups and the routing table are checked on
 * their own functions.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "presenter/report_samples.hpp"
#include "presenter/sections.hpp"

namespace quorvane::presenter {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using ::testing::HasSubstr;
using ::testing::Not;

// A record with something in every block of the section, including entries that are odd or
// incomplete. The expected text is in network_health.txt, so a change here needs the fixture
// changed too.
report::NetworkHealth SampleNetwork() {
  report::NetworkHealth n;
  // enp0s3 mixes a plain IPv4 address, an IPv6 one, an IPv4 address mapped into IPv6, and a text
  // that is no address at all.
  n.InterfaceInfo = std::vector<report::InterfaceInfo>{
      {"lo", "", std::vector<std::string>{"127.0.0.1/8", "::1/128"}, true},
      {"enp0s3", "08:00:27:aa:bb:cc",
       std::vector<std::string>{"192.168.0.10/24", "fe80::1/64", "::ffff:10.0.0.7/120", "lixo"}, true},
  };
  n.SystemDNS.Servers = std::vector<std::string>{"127.0.0.53", "10.1.1.1", "8.8.8.8"};
  n.RoutingTable =
      std::vector<report::RouteEntry>{{"default", "192.168.0.1", "enp0s3", 100}, {"192.168.0.0/24", "", "enp0s3", 0}};
  n.PingCmd = "ping -c 100 -i 0.2";
  // The latencies are not whole milliseconds, so the fixture also fixes how they are rounded:
  // 1234567 ns is 1.234567 ms and 512 µs is 0.512 ms.
  n.GatewayPing = {"192.168.0.1",      100, 100, 0, nanoseconds(1234567), microseconds(512), microseconds(3500),
                   nanoseconds(250500)};
  // One target that lost all its packets, one entry without an address, and one target with
  // partial loss.
  n.TargetPings = std::vector<report::PingResult>{
      {"10.1.1.1", 100, 0, 100, {}, {}, {}, {}},
      {"", 0, 0, 0, {}, {}, {}, {}},
      {"8.8.8.8", 100, 97, 2.5, milliseconds(12), milliseconds(10), milliseconds(20), microseconds(1500)},
  };
  // One lookup answered with two addresses, one that timed out after 5 s with no address list, and
  // one without an error whose list is empty.
  n.DNSQueries = std::vector<report::DNSQueryResult>{
      {"www.google.com", "8.8.8.8", microseconds(1900), std::vector<std::string>{"142.250.1.1", "142.250.1.2"}, ""},
      {"www.sistemas.estado.example", "10.1.1.1", seconds(5), std::nullopt, "i/o timeout"},
      {"www.google.com", "1.1.1.1", milliseconds(3), std::vector<std::string>{}, ""},
  };
  // Hop 2 did not answer, and hop 10 has a number of two digits, which tests the alignment of the
  // hop numbers.
  n.Traceroutes = report::TraceMap{
      {"8.8.8.8",
       {{1, "192.168.0.1", nanoseconds(1234567), true}, {2, "", {}, false}, {10, "8.8.8.8", milliseconds(12), true}}}};
  n.TracerouteMode = "sequential";
  n.TracerouteCmd = "traceroute -n -w 2 -q 1 -m 30";
  n.EstadualDivergency = true;
  return n;
}

// The state-network labels for ping and DNS differ from the internet ones, so printing one in the
// place of the other would change the text.
report::AnalysisResults SampleNetworkAnalysis() {
  report::AnalysisResults a;
  a.GatewayPingStatus = "✅ Bom";
  a.RedeEstadualPingStatus = "⚪️ Inacessível";
  a.InternetPingStatus = "✅ Bom";
  a.RedeEstadualDNSStatus = "⚪️ Inacessível";
  a.InternetDNSStatus = "✅ Bom";
  a.SystemDNSStatus = "✅ Bom";
  a.EstadualDivergencyStatus = "⚠️ Divergência";
  a.VPNAnalysis = {true, 70, std::vector<std::string>{"Interface tun0 ativa", "IP público em bloco de VPN"},
                   "⚠️ Atenção"};
  return a;
}

// The part of `text` after the first `from` and before the next `to`.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const auto start = text.find(from);
  // The marker keeps a missing heading apart from an empty block. Several cases expect an empty
  // string and would otherwise pass when the section was not printed at all.
  if (start == std::string::npos) return "<" + from + " missing>";
  // The search starts behind `from`, so an end mark that also occurs inside `from` is not taken.
  // Without a later end mark the rest of the text is returned.
  const auto end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}

TEST(NetworkSectionTest, WholeSection) {
  EXPECT_EQ(formatNetworkHealth({{"nethealth", 98764}}, SampleNetwork(), SampleNetworkAnalysis()),
            testing::Fixture("network_health.txt"));
}

// The timing of 10 ms alone makes the section appear. Blocks that can say something without data
// keep their headings, while the routing table, the traceroute and the divergence notice are left
// out.
TEST(NetworkSectionTest, EmptyRecordOfARunStep) {
  EXPECT_EQ(formatNetworkHealth({{"nethealth", 10}}, {}, {}),
            "\n--- [Etapa 2] Resultados do Diagnóstico de Rede (Executado em 0.01s) ---\n"
            "\n  --- Configuração de Rede Local ---\n"
            "  └─ [⚠️ Atenção] Nenhuma interface de rede ativa encontrada.\n"
            "\n  --- Servidores DNS do Sistema ---\n"
            "  └─ [⚠️ Atenção] Não foi possível detectar servidores DNS configurados.\n"
            "\n  --- Análise de Conectividade VPN ---\n"
            "  Status: \n"
            "  └─ Uso de VPN: Não Detectado (0%)\n"
            "\n  --- Teste de Conectividade com o Gateway Padrão ---\n"
            "  Status: \n"
            "  └─ [⚠️ Atenção] Não foi possível determinar o IP do gateway.\n"
            "\n  --- Teste de Qualidade de Link (Ping) para Alvos Específicos ---\n"
            "  Status Ping Rede Estadual: \n"
            "  Status Ping Internet: \n"
            "\n  --- Teste de Velocidade de Resolução DNS ---\n"
            "  Status DNS Rede Estadual: \n"
            "  Status DNS Internet: \n"
            "  Status DNS do Sistema: \n"
            "--------------------------------------------------\n");
}

// A timing of 0 counts as not run here, although formatStepTime prints a 0 entry as 0.00s. An
// interface in the record is enough without any timing, and labels alone are not.
TEST(NetworkSectionTest, ShownOnlyWhenTheStepRanOrAnInterfaceWasFound) {
  report::NetworkHealth withInterface;
  withInterface.InterfaceInfo = std::vector<report::InterfaceInfo>{{"eth0", "", std::nullopt, true}};
  EXPECT_EQ(formatNetworkHealth({}, {}, SampleNetworkAnalysis()), "");
  EXPECT_EQ(formatNetworkHealth({{"nethealth", 0}}, {}, SampleNetworkAnalysis()), "");
  EXPECT_THAT(formatNetworkHealth({}, withInterface, {}), HasSubstr("  ├─ Interface: eth0 ()\n"));
}

TEST(NetworkSectionTest, InterfaceAddressesShowOnlyIPv4) {
  struct Case {
    std::string address;
    std::string shown;  // empty: no IPv4 line
  };
  // An address needs a valid prefix length: without one, or with /33, nothing is shown, while
  // leading zeros as in /024 are accepted. IPv4 mapped into IPv6 is shown in its dotted form.
  // Loopback addresses are left out, whether plain or mapped.
  const std::vector<Case> cases = {
      {"192.168.0.10/24", "192.168.0.10"},
      {"10.0.0.1/32", "10.0.0.1"},
      {"::ffff:172.16.5.4/112", "172.16.5.4"},
      {"::ffff:172.16.5.4/0112", "172.16.5.4"},
      {"192.168.0.10/024", "192.168.0.10"},
      {"fe80::1/64", ""},
      {"2001:db8::1/64", ""},
      {"127.0.0.1/8", ""},
      {"127.8.9.1/8", ""},
      {"::ffff:127.0.0.1/104", ""},
      {"192.168.0.10", ""},
      {"192.168.0.10/33", ""},
      {"300.1.1.1/24", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    report::NetworkHealth n;
    n.InterfaceInfo = std::vector<report::InterfaceInfo>{{"eth0", "aa", std::vector<std::string>{c.address}, true}};
    // Takes just the line below the interface. If no IPv4 line was printed, a line break follows
    // at once and the result is empty.
    const std::string lines = between(formatNetworkHealth({}, n, {}), "  ├─ Interface: eth0 (aa)\n", "\n");
    EXPECT_EQ(lines, c.shown.empty() ? "" : "  │    └─ IPv4: " + c.shown) << c.address;
  }
}

TEST(NetworkSectionTest, ResolverBranches) {
  report::NetworkHealth n;
  n.SystemDNS.Servers = std::vector<std::string>{"10.0.0.53"};
  // A single resolver is also the last one, so it gets the closing branch.
  EXPECT_THAT(formatNetworkHealth({{"nethealth", 1}}, n, {}),
              HasSubstr("--- Servidores DNS do Sistema ---\n  └─ 10.0.0.53\n\n"));
}

TEST(NetworkSectionTest, VPNVerdicts) {
  struct Case {
    std::string name;
    report::VPNAnalysisResult vpn;
    std::string want;
  };
  const std::string corner = "  └──────────────────────────────────────────\n";
  const std::vector<std::string> factors = {"Rota padrão por tun0", "DNS corporativo"};
  // 0 and 100 have wordings of their own: 0 hides the evidence and the corner line, and 100 reads
  // as detected even without the flag. For the values between them the flag chooses between high
  // and low probability. A missing factor list and an empty one both leave out the evidence
  // heading.
  const std::vector<Case> cases = {
      {"zero hides the factors",
       {false, 0, factors, "✅ Bom"},
       "  Status: ✅ Bom\n  └─ Uso de VPN: Não Detectado (0%)\n"},
      {"one hundred without the flag",
       {false, 100, std::nullopt, "⚠️ Atenção"},
       "  Status: ⚠️ Atenção\n  ├─ Uso de VPN: Detectado (100%)\n" + corner},
      {"detected below one hundred",
       {true, 65, std::vector<std::string>{"Interface tun0 ativa"}, "ℹ️ Info"},
       "  Status: ℹ️ Info\n  ├─ Alta probabilidade (65%) de Uso de VPN.\n  │  Evidências:\n"
       "  │   └─ Interface tun0 ativa\n" +
           corner},
      {"low probability",
       {false, 40, factors, "✅ Bom"},
       "  Status: ✅ Bom\n  ├─ Baixa Probabilidade (40%) de uso de VPN.\n  │  Evidências:\n"
       "  │   ├─ Rota padrão por tun0\n  │   └─ DNS corporativo\n" +
           corner},
      {"empty factor list",
       {false, 10, std::vector<std::string>{}, ""},
       "  Status: \n  ├─ Baixa Probabilidade (10%) de uso de VPN.\n" + corner},
  };
  for (const Case& c : cases) {
    report::AnalysisResults a;
    a.VPNAnalysis = c.vpn;
    const std::string text = formatNetworkHealth({{"nethealth", 1}}, {}, a);
    // The end mark starts with the line break of the blank line before the next heading, so that
    // blank line is not part of the expected text.
    EXPECT_EQ(between(text, "--- Análise de Conectividade VPN ---\n", "\n  --- Teste de Conectividade"), c.want)
        << c.name;
  }
}

// With 0 of 4 packets answered the latency reads "sem resposta", even though the record holds 1
// ms. The command "unknown" is not printed, so the ping heading follows the status line directly.
TEST(NetworkSectionTest, GatewayWithoutAnswers) {
  report::NetworkHealth n;
  n.PingCmd = "unknown";
  n.GatewayPing = {"10.0.0.1", 4, 0, 100, milliseconds(1), {}, {}, {}};
  EXPECT_THAT(formatNetworkHealth({{"nethealth", 1}}, n, {}),
              HasSubstr("  Status: \n# Ping para: Gateway (10.0.0.1)\n  ├─ Perda de Pacotes: 100.0%\n"
                        "  └─ Latência Média  : (sem resposta)\n\n"));
}

// A skipped run prints the heading even without routes; in another mode the block needs at least
// one route. The command line is left out when the command is empty or "unknown".
TEST(NetworkSectionTest, TracerouteHeading) {
  struct Case {
    std::string name;
    std::string mode;
    std::string command;
    bool withRoute;
    std::string want;  // empty: no traceroute block
  };
  const std::string heading = "\n  --- Teste de Rota (Traceroute) ---\n";
  const std::vector<Case> cases = {
      {"skipped run without routes", "skipped", "", false, heading},
      {"skipped run shows the command", "skipped", "traceroute -n", false, heading + "  └─ Comando: traceroute -n\n"},
      {"no routes, not skipped", "sequential", "traceroute -n", false, ""},
      {"unknown command hidden", "sequential", "unknown", true, heading + "\n# Rota para: 1.1.1.1\n   1. * * *\n"},
  };
  for (const Case& c : cases) {
    report::NetworkHealth n;
    n.TracerouteMode = c.mode;
    n.TracerouteCmd = c.command;
    if (c.withRoute) {
      n.Traceroutes = report::TraceMap{{"1.1.1.1", {{1, "", {}, false}}}};
    }
    const std::string text = formatNetworkHealth({{"nethealth", 1}}, n, {});
    // The block's heading has only three dashes in a row, so the first run of five is the
    // section's closing rule.
    const std::string block = between(text, "  Status DNS do Sistema: \n", "-----");
    EXPECT_EQ(block, c.want) << c.name;
  }
}

TEST(NetworkSectionTest, DivergenceBlockFollowsLabelOrFlag) {
  report::NetworkHealth flagged;
  flagged.EstadualDivergency = true;
  report::AnalysisResults labelled;
  labelled.EstadualDivergencyStatus = "⚠️ Divergência";
  EXPECT_THAT(formatNetworkHealth({{"nethealth", 1}}, {}, {}), Not(HasSubstr("de Rede detectada")));
  // With the flag set but no label, the heading still appears and has two spaces where the label
  // would stand.
  EXPECT_THAT(formatNetworkHealth({{"nethealth", 1}}, flagged, {}), HasSubstr("\n ---  de Rede detectada ---\n"));
  EXPECT_THAT(formatNetworkHealth({{"nethealth", 1}}, {}, labelled),
              HasSubstr("\n --- ⚠️ Divergência de Rede detectada ---\n"));
}

TEST(NetworkSectionTest, DNSLookupLines) {
  struct Case {
    report::DNSQueryResult query;
    std::string want;
  };
  // The duration is cut to whole milliseconds, not rounded: 1900 µs gives 1 ms and 999 µs gives 0
  // ms. The server is padded to 15 characters, the length of the longest dotted IPv4 address; a
  // longer IPv6 address is printed whole and pushes the rest to the right. A text in the error
  // field turns the line into a failure.
  const std::vector<Case> cases = {
      {{"a", "8.8.8.8", microseconds(1900), std::vector<std::string>{"1.2.3.4"}, ""},
       "  ├─ Via Servidor 8.8.8.8        : OK (1 ms) -> 1.2.3.4\n"},
      {{"a", "8.8.8.8", microseconds(999), std::nullopt, ""}, "  ├─ Via Servidor 8.8.8.8        : OK (0 ms) -> \n"},
      {{"a", "2001:4860:4860::8888", milliseconds(20), std::nullopt, "no such host"},
       "  ├─ Via Servidor 2001:4860:4860::8888: Falhou (20 ms) - Erro: no such host\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDNSQueryResult(c.query), c.want) << c.want;
}

// The widths are 45, 30 and 25 characters. A longer cell keeps the width less three and ends in
// "...", so 50 letters become 42 plus the dots. The second row fills the widths exactly and is not
// cut.
TEST(NetworkSectionTest, RoutingTableCutsLongCells) {
  const std::string destination50(50, 'd');
  const std::string gateway31(31, 'g');
  const std::string interface26(26, 'i');
  const std::string cutDestination = std::string(42, 'd') + "...";
  const std::string cutGateway = std::string(27, 'g') + "...";
  const std::string cutInterface = std::string(22, 'i') + "...";
  // Four spaces stand between columns, which explains the padding of the titles: DESTINO has 7
  // letters, and 7 + 42 = 45 + 4; GATEWAY gives 7 + 27 = 30 + 4, and INTERFACE 9 + 20 = 25 + 4.
  // The second row's metric of 0 is printed as an empty cell.
  const std::string want =
      "\n"
      "  DESTINO" +
      std::string(42, ' ') + "GATEWAY" + std::string(27, ' ') + "INTERFACE" + std::string(20, ' ') +
      "MÉTRICA\n"
      "  -------" +
      std::string(42, ' ') + "-------" + std::string(27, ' ') + "---------" + std::string(20, ' ') +
      "-------\n"
      "  " +
      cutDestination + "    " + cutGateway + "    " + cutInterface +
      "    5\n"
      "  " +
      std::string(45, 'e') + "    " + std::string(30, 'h') + "    " + std::string(25, 'j') + "    \n";
  EXPECT_EQ(formatRoutingTable({{destination50, gateway31, interface26, 5},
                                {std::string(45, 'e'), std::string(30, 'h'), std::string(25, 'j'), 0}}),
            want);
  // Without routes not even the titles are printed.
  EXPECT_EQ(formatRoutingTable({}), "");
}

}  // namespace
}  // namespace quorvane::presenter
