// The addresses the VPN analysis reads: the public address the speed-test services saw, the
// routes' destinations, the interfaces' entries and the probed targets. The input is one piece
// of evidence per line, its fields apart by tabs:
//   public|estadual|internet <address>
//   route <destination> <interface>
//   iface <name> <entry>...
//   ping <target> <average ms> <loss %>
//   trace <target> <hop address>...
// The analysis runs with the installation's address blocks, as a run's does. Every text an
// address parser takes is exactly that address written back, a block holds its own address, and
// the verdict is a likelihood from 0 to 100 that says "detected" from 65 on.

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/vpn.hpp"
#include "fuzz_input.hpp"
#include "invariants.hpp"
#include "platform/netaddr/netaddr.hpp"

namespace fz = quorvane::fuzz;
namespace netaddr = quorvane::platform::netaddr;
namespace report = quorvane::report;

namespace {

std::vector<std::string> fieldsOf(std::string_view line) {
  std::vector<std::string> fields;
  while (true) {
    const std::size_t tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A figure as a ping reports it: whole, and within what a duration in nanoseconds can hold.
std::int64_t numberOf(const std::string& text) {
  std::int32_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

void requireAddressRoundTrip(std::string_view text) {
  if (const auto address = netaddr::ParseAddress(text)) {
    fz::Require(address->String() == text, "the address " + std::string(text) + " reads as " + address->String());
  }
  if (const auto prefix = netaddr::ParsePrefix(text)) {
    fz::Require(prefix->Bits >= 0 && prefix->Bits <= 32 && prefix->Contains(prefix->Addr),
                "the block " + std::string(text) + " does not hold its own address");
    fz::Require(text.starts_with(prefix->Addr.String() + "/"),
                "the block " + std::string(text) + " reads as " + prefix->Addr.String());
  }
}

struct Evidence {
  std::vector<report::RouteEntry> Routes;
  std::vector<report::InterfaceInfo> Interfaces;
  std::vector<report::PingResult> Pings;
  report::TraceMap Traceroutes;
  std::string PublicIP, EstadualIP, InternetIP;
};

Evidence evidenceOf(std::string_view text) {
  Evidence evidence;
  while (!text.empty()) {
    const auto [line, rest] = fz::SplitAtLineFeed(text);
    text = rest;
    const std::vector<std::string> fields = fieldsOf(line);
    for (std::size_t i = 1; i < fields.size(); ++i) requireAddressRoundTrip(fields[i]);
    const std::string& kind = fields[0];
    const auto field = [&fields](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    if (kind == "public") evidence.PublicIP = field(1);
    if (kind == "estadual") evidence.EstadualIP = field(1);
    if (kind == "internet") evidence.InternetIP = field(1);
    if (kind == "route") evidence.Routes.push_back({.Destination = field(1), .Interface = field(2)});
    if (kind == "iface") {
      evidence.Interfaces.push_back({.Name = field(1), .IPAddresses = std::vector<std::string>()});
      for (std::size_t i = 2; i < fields.size(); ++i) evidence.Interfaces.back().IPAddresses->push_back(fields[i]);
    }
    if (kind == "ping") {
      evidence.Pings.push_back({.Target = field(1),
                                .PacketLossPercent = static_cast<double>(numberOf(field(3))),
                                .AvgLatency = std::chrono::milliseconds(numberOf(field(2)))});
    }
    if (kind == "trace") {
      auto& hops = evidence.Traceroutes[field(1)];
      for (std::size_t i = 2; i < fields.size(); ++i) {
        hops.push_back({.TTL = static_cast<std::int64_t>(i - 1), .Address = fields[i], .Success = !fields[i].empty()});
      }
    }
  }
  return evidence;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Evidence evidence = evidenceOf(fz::AsText(data, size));
  const auto& settings = fz::BuiltInSettings();
  const report::VPNAnalysisResult result = quorvane::analysis::analyzeVPN({.Routes = evidence.Routes,
                                                                           .Interfaces = evidence.Interfaces,
                                                                           .TargetPings = evidence.Pings,
                                                                           .Traceroutes = &evidence.Traceroutes,
                                                                           .PublicIP = evidence.PublicIP,
                                                                           .EstadualIP = evidence.EstadualIP,
                                                                           .InternetIP = evidence.InternetIP},
                                                                          settings.PublicIPPools, settings.VPNPools);
  fz::Require(result.Likelihood >= 0 && result.Likelihood <= 100, "a likelihood out of 0..100");
  fz::Require(result.IsDetected == (result.Likelihood >= 65), "a verdict that does not follow the likelihood");
  fz::Require(!result.Status.empty(), "a verdict without a status");
  return 0;
}
