/*
 * Reads the routing table by running "ip route show" under a time limit and turning each non-blank
 * line of its output into one route entry. Fields are found by the keyword before them, not by
 * their position.
 */
#include <charconv>
#include <sstream>

#include "common/errorf.hpp"
#include "common/format.hpp"
#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"
#include "platform/exec/exec.hpp"

namespace quorvane::nethealth {
namespace {

constexpr std::size_t kQuotedOutputLimit = 100;

// The word after the last occurrence of key, or fallback when no word follows any.
std::string wordAfter(const std::vector<std::string>& words, std::string_view key, std::string fallback) {
  // Stopping one short of the end keeps words[i + 1] in range, so a key that is the last word is
  // ignored.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == key) fallback = words[i + 1];
  }
  return fallback;
}

}  // namespace

common::Result<std::vector<report::RouteEntry>> parseRoutingTable(std::string_view output) {
  common::Result<std::vector<report::RouteEntry>> outcome;
  std::istringstream lines{std::string(output)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    if (words.empty()) continue;
    report::RouteEntry entry;
    entry.Destination = words.front();
    entry.Gateway = wordAfter(words, "via", "On-link");
    entry.Interface = wordAfter(words, "dev", "");
    // Users expect the metric column filled; a line without a number there keeps 0.
    const std::string metric = wordAfter(words, "metric", "");
    (void)std::from_chars(metric.data(), metric.data() + metric.size(), entry.Metric);
    outcome.Value.push_back(std::move(entry));
  }
  // Empty output is a valid table without routes. Any line with a word makes an entry, so the
  // error arises only for output that is all blank.
  if (outcome.Value.empty() && !output.empty()) {
    std::string shown(output.substr(0, kQuotedOutputLimit));
    if (output.size() > kQuotedOutputLimit) shown += "...";
    outcome.Err =
        common::Errorf("[Routing Parser Linux] ERRO: Falha ao parsear tabela (formato desconhecido?). Output: %s",
                       common::Quote(shown));
  }
  return outcome;
}

common::Result<std::vector<report::RouteEntry>> getRoutingTable() { return getRoutingTableWithin(kRoutingToolLimit); }

common::Result<std::vector<report::RouteEntry>> getRoutingTableWithin(std::chrono::nanoseconds limit) {
  if (!platform::exec::LookPath("ip")) return {{}, common::Error("ferramenta 'ip' não encontrada")};
  const auto run = platform::exec::Run({.Argv = {"ip", "route", "show"}, .Timeout = limit});
  // Tested before the general error below, so that a timeout is reported with the limit it
  // exceeded.
  if (run.Err.Is(common::ErrorKind::Timeout)) {
    return {{}, common::Wrap(toolTimedOut("ip", limit), "falha ao executar ip route")};
  }
  if (run.Err) return {{}, common::Wrap(run.Err, "falha ao executar ip route")};
  return parseRoutingTable(run.Value.Stdout);
}

}  // namespace quorvane::nethealth
