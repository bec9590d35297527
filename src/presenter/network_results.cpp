/*
 * Turns ping, DNS, traceroute and routing results into the Portuguese text of the network step.
 * The functions share no state and do not call one another: each reads one report structure or
 * list and returns finished lines. Line prefixes draw a tree, so the last line of a group needs
 * the closing branch.
 */
#include <fmt/printf.h>

#include "common/format.hpp"
#include "presenter/sections.hpp"
#include "presenter/text.hpp"

namespace quorvane::presenter {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

std::string formatPingResult(std::string_view title, const report::PingResult& result) {
  std::string out = fmt::sprintf("# Ping para: %s\n", title);
  out += fmt::sprintf("  ├─ Perda de Pacotes: %.1f%%\n", result.PacketLossPercent);
  // With total loss there is no reply to time, so one closing line replaces the four latency lines
  // and ends the tree here.
  if (result.PacketLossPercent >= 100) return out + "  └─ Latência Média  : (sem resposta)\n";
  out += fmt::sprintf("  ├─ Latência (Média): %s\n", common::FormatDuration(result.AvgLatency));
  out += fmt::sprintf("  ├─ Latência (Mín.) : %s\n", common::FormatDuration(result.MinLatency));
  out += fmt::sprintf("  ├─ Latência (Máx.) : %s\n", common::FormatDuration(result.MaxLatency));
  out += fmt::sprintf("  └─ Jitter (Desvio) : %s\n", common::FormatDuration(result.Jitter));
  return out;
}

// Both outcomes are drawn as an item with something below it, so another line of the tree is
// expected to follow. The time is cut, not rounded: 12.7 ms prints as 12, and anything under 1 ms
// as 0.
std::string formatDNSQueryResult(const report::DNSQueryResult& result) {
  const std::string server = common::PadRight(result.Server, 15);
  const std::int64_t ms = duration_cast<milliseconds>(result.LookupTime).count();
  if (!result.Error.empty()) {
    return fmt::sprintf("  ├─ Via Servidor %s: Falhou (%d ms) - Erro: %s\n", server, ms, result.Error);
  }
  // An absent list reads as an empty one. A lookup without error but without addresses still
  // prints OK, with nothing after the arrow; of several addresses just the first is shown.
  const std::vector<std::string>& addresses = itemsOf(result.Addresses);
  return fmt::sprintf("  ├─ Via Servidor %s: OK (%d ms) -> %s\n", server, ms,
                      addresses.empty() ? std::string() : addresses.front());
}

std::string formatTracerouteResult(const std::vector<report::TraceHop>& hops) {
  std::string out;
  for (const report::TraceHop& hop : hops) {
    if (!hop.Success) {
      out += fmt::sprintf("  %2d. * * *\n", hop.TTL);
      continue;
    }
    // Hops keep microseconds, since whole milliseconds would hide near ones: 1234567 ns is cut to
    // 1234 µs.
    out += fmt::sprintf("  %2d. %s (%s)\n", hop.TTL, common::PadRight(hop.Address, 15),
                        common::FormatDuration(duration_cast<microseconds>(hop.Latency)));
  }
  return out;
}

std::string formatRoutingTable(const std::vector<report::RouteEntry>& routes) {
  if (routes.empty()) return "";
  std::string table = "\n  DESTINO\tGATEWAY\tINTERFACE\tMÉTRICA\n";
  table += "  -------\t-------\t---------\t-------\n";
  for (const report::RouteEntry& route : routes) {
    // Tabs separate the cells until Align sets the widths. A metric of zero or less leaves its
    // cell blank, but the tab before it stays, so the row keeps its four columns.
    table +=
        fmt::sprintf("  %s\t%s\t%s\t%s\n", truncateWithin(route.Destination, 45), truncateWithin(route.Gateway, 30),
                     truncateWithin(route.Interface, 25), route.Metric > 0 ? std::to_string(route.Metric) : "");
  }
  constexpr platform::tabwriter::Settings kRouteLayout{.MinWidth = 0, .TabWidth = 0, .Padding = 4, .PadChar = ' '};
  return platform::tabwriter::Align(table, kRouteLayout);
}

}  // namespace quorvane::presenter
