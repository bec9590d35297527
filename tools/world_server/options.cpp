/*
 * Turns the command line into an Options value through a table that maps each flag's name to a
 * function writing one field. ParseOptions splits an argument at its equals sign, finds the
 * function and passes it the value; pick, number and millis check and convert, while text flags
 * are stored as given. The first error ends the parse. What serving requires is checked only after
 * the last argument, so flags may come in any order, and a repeated flag keeps its last value.
 */
#include "world_server/options.hpp"

#include <charconv>
#include <functional>
#include <map>

#include "common/errorf.hpp"
#include "common/format.hpp"

namespace quorvane::world {
namespace {

// Matches the value exactly, case included. On an unknown word the error names the flag and the
// value, and out keeps what it had.
template <typename Enum>
common::Error pick(const std::map<std::string, Enum>& choices, const std::string& flag, const std::string& value,
                   Enum& out) {
  auto it = choices.find(value);
  if (it == choices.end()) return common::Errorf("valor inválido para --%s: %s", flag, common::Quote(value));
  out = it->second;
  return {};
}

// Accepts a whole non-negative decimal that fits an int. "12ms" is refused because parsing stops
// at the m, before the end; an empty value or one too large fails through ec. "-5" parses and is
// refused only by the sign test, when out already holds -5, so out must not be used after an
// error.
common::Error number(const std::string& flag, const std::string& value, int& out) {
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
  if (ec != std::errc() || end != value.data() + value.size() || out < 0) {
    return common::Errorf("valor inválido para --%s: %s", flag, common::Quote(value));
  }
  return {};
}

// Writes out even when number fails, replacing the default by whatever ms holds, 0 for text that
// is no number. The error has to be checked before the result is used.
common::Error millis(const std::string& flag, const std::string& value, std::chrono::milliseconds& out) {
  int ms = 0;
  common::Error err = number(flag, value, ms);
  out = std::chrono::milliseconds(ms);
  return err;
}

using Setter = std::function<common::Error(const std::string& flag, const std::string& value, Options&)>;

// Built on the first call and shared afterwards. Keys are flags without their leading dashes. The
// short entries use the comma operator to assign the text and then yield an empty Error, which
// means success; they check nothing, so a wrong path shows up only when the file is used. A new
// flag needs an entry here and a line in UsageText.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"status-page",
       [](const auto& f, const auto& v, Options& o) {
         return pick<StatusPageState>({{"healthy", StatusPageState::Healthy},
                                       {"degraded", StatusPageState::Degraded},
                                       {"outage", StatusPageState::Outage},
                                       {"down", StatusPageState::Down},
                                       {"unreachable", StatusPageState::Unreachable},
                                       {"endless", StatusPageState::Endless}},
                                      f, v, o.World.StatusPage);
       }},
      {"state-network",
       [](const auto& f, const auto& v, Options& o) {
         return pick<StateNetwork>({{"reachable", StateNetwork::Reachable},
                                    {"unreachable", StateNetwork::Unreachable},
                                    {"divergence", StateNetwork::Divergence}},
                                   f, v, o.World.State);
       }},
      {"state-resolvers",
       [](const auto& f, const auto& v, Options& o) {
         return pick<StateResolvers>({{"up", StateResolvers::Up},
                                      {"one-down", StateResolvers::OneDown},
                                      {"down", StateResolvers::Down},
                                      {"slow", StateResolvers::Slow}},
                                     f, v, o.World.StateDNS);
       }},
      {"internet",
       [](const auto& f, const auto& v, Options& o) {
         return pick<Internet>({{"reachable", Internet::Reachable}, {"unreachable", Internet::Unreachable}}, f, v,
                               o.World.PublicNet);
       }},
      {"machine-dns",
       [](const auto& f, const auto& v, Options& o) {
         return pick<MachineResolvers>({{"state", MachineResolvers::State},
                                        {"misdirecting", MachineResolvers::Misdirecting},
                                        {"silent", MachineResolvers::Silent}},
                                       f, v, o.World.MachineDNS);
       }},
      {"tls",
       [](const auto& f, const auto& v, Options& o) {
         return pick<Certificates>({{"trusted", Certificates::Trusted}, {"intercepted", Certificates::Intercepted}}, f,
                                   v, o.World.TLS);
       }},
      {"portal", [](const auto&, const auto& v, Options& o) { return o.World.PortalURL = v, common::Error(); }},
      {"services",
       [](const auto& f, const auto& v, Options& o) {
         return pick<ServiceHealth>({{"ok", ServiceHealth::Ok},
                                     {"slow", ServiceHealth::Slow},
                                     {"failing", ServiceHealth::Failing},
                                     {"stalled", ServiceHealth::Stalled},
                                     {"refusing", ServiceHealth::Refusing}},
                                    f, v, o.World.Services);
       }},
      {"ookla",
       [](const auto& f, const auto& v, Options& o) {
         return pick<PublicSpeedtest>({{"ok", PublicSpeedtest::Ok},
                                       {"slow", PublicSpeedtest::Slow},
                                       {"failing", PublicSpeedtest::Failing},
                                       {"empty", PublicSpeedtest::Empty}},
                                      f, v, o.World.Ookla);
       }},
      {"slow-ms", [](const auto& f, const auto& v, Options& o) { return millis(f, v, o.World.SlowDelay); }},
      {"ping-delay-ms", [](const auto& f, const auto& v, Options& o) { return millis(f, v, o.World.PingDelay); }},
      {"speedtest-busy", [](const auto& f, const auto& v, Options& o) { return number(f, v, o.World.SpeedtestBusy); }},
      {"report-status", [](const auto& f, const auto& v, Options& o) { return number(f, v, o.World.ReportStatus); }},
      {"latest-version",
       [](const auto&, const auto& v, Options& o) { return o.World.LatestVersion = v, common::Error(); }},
      {"min-version", [](const auto&, const auto& v, Options& o) { return o.World.MinVersion = v, common::Error(); }},
      {"update-file", [](const auto&, const auto& v, Options& o) { return o.World.UpdateFile = v, common::Error(); }},
      {"reports-dir", [](const auto&, const auto& v, Options& o) { return o.ReportsDir = v, common::Error(); }},
      {"cert", [](const auto&, const auto& v, Options& o) { return o.CertFile = v, common::Error(); }},
      {"key", [](const auto&, const auto& v, Options& o) { return o.KeyFile = v, common::Error(); }},
      {"ready-file", [](const auto&, const auto& v, Options& o) { return o.ReadyFile = v, common::Error(); }},
  };
  return table;
}

}  // namespace

// Options come back beside the error too, but then hold only what was set before the failing
// argument; callers look at the error first.
common::Result<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (const std::string& arg : args) {
    // The one flag without a value, so it is taken before the search for an equals sign. Written
    // as "--print-plan=1" it goes to the table and is an unknown option.
    if (arg == "--print-plan") {
      options.PrintPlan = true;
      continue;
    }
    // The first equals sign splits, so a value may contain others: "--portal=p?a=b" has it at 8,
    // giving the flag "portal" and the value "p?a=b".
    const auto eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      return {options, common::Errorf("argumento inesperado: %s", common::Quote(arg))};
    }
    // The check above guarantees two dashes before the equals sign, so eq is at least 2 and the
    // length cannot wrap around. "--=x" gives an empty name, which the table does not know.
    const std::string flag = arg.substr(2, eq - 2);
    auto it = setters().find(flag);
    if (it == setters().end()) return {options, common::Errorf("opção desconhecida: --%s", flag)};
    // The value may be empty: "--portal=" leaves the portal off, while "--cert=" counts as not
    // given in the check below.
    if (common::Error err = it->second(flag, arg.substr(eq + 1), options); err) return {options, err};
  }
  // Printing the plan opens no files and binds no ports, so it is let off these three. The ready
  // file stays optional, and main skips it when empty.
  if (!options.PrintPlan && (options.ReportsDir.empty() || options.CertFile.empty() || options.KeyFile.empty())) {
    return {options, common::Error("--reports-dir, --cert e --key são obrigatórios para servir")};
  }
  return {options, {}};
}

// Kept by hand beside the table of setters: a value added to a pick list is accepted without
// appearing here. main prints it to stdout for help and to stderr after a parse error.
std::string UsageText() {
  return "uso: world_server --print-plan [cenário]\n"
         "     world_server --reports-dir=DIR --cert=PEM --key=PEM [--ready-file=F] [cenário]\n"
         "cenário:\n"
         "  --status-page=healthy|degraded|outage|down|unreachable|endless\n"
         "  --state-network=reachable|unreachable|divergence\n"
         "  --state-resolvers=up|one-down|down|slow   --internet=reachable|unreachable\n"
         "  --services=ok|slow|failing|stalled|refusing   --ookla=ok|slow|failing|empty   --slow-ms=MS\n"
         "  --machine-dns=state|misdirecting|silent   (the machine's own resolvers: the state's, or a\n"
         "                               local one that sends the company's names to a dead address, or\n"
         "                               that never answers)\n"
         "  --tls=trusted|intercepted    (every HTTPS answer signed by an authority the client does not trust)\n"
         "  --portal=URL                 (every HTTP(S) request redirected there, as by a captive portal)\n"
         "  --ping-delay-ms=MS           (the speed test's latency answers come this much later)\n"
         "  --speedtest-busy=N           --report-status=CODE\n"
         "  --latest-version=V --min-version=V --update-file=FILE\n";
}

}  // namespace quorvane::world
