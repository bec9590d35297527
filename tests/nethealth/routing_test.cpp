/*
 * Checks how the output of ip route becomes a list of RouteEntry and how failures of the tool are
 * reported. The parsing tests pass text to parseRoutingTable and compare whole lists, using the
 * equality and the printing defined here for RouteEntry. The tool tests place a script named ip on
 * PATH and call getRoutingTable or its time-limited form. They save and restore PATH by hand,
 * because it belongs to the whole process and a leftover value would reach later tests.
 */
#include <gtest/gtest.h>

#include "nethealth/tool_state.hpp"
#include "nethealth/tools.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvane::report {

// Found by argument lookup, for the comparisons below.
inline bool operator==(const RouteEntry& a, const RouteEntry& b) {
  // A field added to RouteEntry has to be added here as well, or a difference in it goes
  // unnoticed.
  return a.Destination == b.Destination && a.Gateway == b.Gateway && a.Interface == b.Interface && a.Metric == b.Metric;
}

// GoogleTest also finds this by argument lookup, so it must stay in the namespace of RouteEntry;
// without it a failed comparison would show raw bytes.
inline void PrintTo(const RouteEntry& r, std::ostream* os) {
  *os << "{" << r.Destination << ", " << r.Gateway << ", " << r.Interface << ", " << r.Metric << "}";
}

}  // namespace quorvane::report

namespace quorvane::nethealth {
namespace {

using report::RouteEntry;

std::string fixture(const std::string& name) {
  return quorvane::testing::ReadFile(std::filesystem::path(QV_FIXTURES_DIR) / "nethealth" / "routes" / name);
}

TEST(ParseRoutingTable, Lines) {
  struct Case {
    std::string name;
    std::string output;
    // Compared in order, so routes must come out as their lines went in.
    std::vector<RouteEntry> routes;
  };
  const std::vector<Case> cases = {
      {"gateway, interface and metric",
       "default via 192.168.0.1 dev eth0 proto dhcp metric 100\n",
       {{"default", "192.168.0.1", "eth0", 100}}},
      {"link route is on-link",
       "192.168.0.0/24 dev eth0 proto kernel scope link src 192.168.0.10\n",
       {{"192.168.0.0/24", "On-link", "eth0", 0}}},
      {"the last via and dev win; a trailing keyword is ignored",
       "10.0.0.0/8 via 10.9.9.9 dev tun0 via 10.1.1.1 dev eth1 metric\n",
       {{"10.0.0.0/8", "10.1.1.1", "eth1", 0}}},
      {"blank lines between routes, no final line feed",
       "\n  \t\nunreachable 203.0.113.0/24\n\nblackhole 198.18.0.0/15",
       {{"unreachable", "On-link", "", 0}, {"blackhole", "On-link", "", 0}}},
      {"a metric that is no number stays 0",
       "default via 10.0.0.1 dev eth0 metric x\n",
       {{"default", "10.0.0.1", "eth0", 0}}},
      {"empty output", "", {}},
      {"real: this machine",
       fixture("host.txt"),
       {{"default", "192.0.2.1", "eth0", 0}, {"192.0.2.0/24", "On-link", "eth0", 0}}},
      {"real: namespace with a veth",
       fixture("netns_veth.txt"),
       {{"default", "192.168.50.1", "qv0", 100},
        {"10.20.0.0/16", "192.168.50.254", "qv0", 50},
        {"172.16.0.0/12", "On-link", "qv0", 0},
        {"192.168.50.0/24", "On-link", "qv0", 0},
        {"blackhole", "On-link", "", 0},
        {"unreachable", "On-link", "", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::Result<std::vector<report::RouteEntry>> outcome = parseRoutingTable(c.output);
    EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
    EXPECT_EQ(outcome.Value, c.routes);
  }
}

// Output of no bytes at all is an empty table without error, whereas blanks or line feeds alone
// count as an unknown format.
TEST(ParseRoutingTable, OnlyWhiteSpaceIsAParseError) {
  const std::string prefix = "[Routing Parser Linux] ERRO: Falha ao parsear tabela (formato desconhecido?). Output: ";
  struct Case {
    std::string output;
    std::string quoted;
  };
  // The quote is cut after 100 characters of raw output, counted before escaping: 120 line feeds
  // give 100 escaped ones, 200 characters in print, followed by dots. Exactly 100 blanks are
  // quoted whole, without dots.
  const std::vector<Case> cases = {
      {"\n", "\"\\n\""},
      {" \t\n", "\" \\t\\n\""},
      {std::string(100, ' '), "\"" + std::string(100, ' ') + "\""},
      {std::string(120, '\n'), "\"" +
                                   [] {
                                     std::string s;
                                     for (int i = 0; i < 100; ++i) s += "\\n";
                                     return s;
                                   }() +
                                   "...\""},
  };
  for (const Case& c : cases) {
    // The texts are blank, so their lengths, which all differ, name the rows.
    SCOPED_TRACE(c.output.size());
    common::Result<std::vector<report::RouteEntry>> outcome = parseRoutingTable(c.output);
    EXPECT_TRUE(outcome.Value.empty());
    EXPECT_EQ(outcome.Err.Message(), prefix + c.quoted);
  }
}

TEST(GetRoutingTable, RunsTheTool) {
  // The test's own namespace: whatever its table holds parses without error.
  common::Result<std::vector<report::RouteEntry>> real = getRoutingTable();
  EXPECT_FALSE(real.Err) << real.Err.Message();

  quorvane::testing::TempDir dir;
  // Prints a valid route and then fails: the status must win and the route be dropped.
  quorvane::testing::WriteFile(dir.Path() / "ip", "#!/bin/sh\necho 'default via 10.0.0.1 dev eth0' \nexit 3\n");
  std::filesystem::permissions(dir.Path() / "ip", std::filesystem::perms::owner_all);
  // Copied at once, because the text getenv points to may change with the next setenv.
  const std::string path = std::getenv("PATH");
  setenv("PATH", dir.Path().c_str(), 1);
  common::Result<std::vector<report::RouteEntry>> failing = getRoutingTable();
  // No directory of that name is created, so the search for ip finds nothing.
  setenv("PATH", (dir.Path() / "empty").c_str(), 1);
  common::Result<std::vector<report::RouteEntry>> missing = getRoutingTable();
  setenv("PATH", path.c_str(), 1);

  EXPECT_TRUE(failing.Value.empty());
  EXPECT_EQ(failing.Err.Message(), "falha ao executar ip route: exit status 3");
  EXPECT_EQ(missing.Err.Message(), "ferramenta 'ip' não encontrada");
}

TEST(GetRoutingTable, StopsAToolThatHangs) {
  quorvane::testing::TempDir dir;
  // The route is printed before the hang, so partial output exists and must be discarded.
  quorvane::testing::WriteFile(dir.Path() / "ip", "#!/bin/sh\necho 'default via 10.0.0.1 dev eth0'\nsleep 5\n");
  std::filesystem::permissions(dir.Path() / "ip", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (dir.Path().string() + ":" + path).c_str(), 1);  // the script needs sleep
  const auto started = std::chrono::steady_clock::now();
  common::Result<std::vector<report::RouteEntry>> hanging = getRoutingTableWithin(std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - started;
  setenv("PATH", path.c_str(), 1);

  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_TRUE(hanging.Value.empty());
  // The timeout text is wrapped in the ip route prefix, and the check below requires the error
  // kind to survive that wrapping.
  EXPECT_EQ(hanging.Err.Message(),
            "falha ao executar ip route: comando ip excedeu o tempo limite de 300ms e foi interrompido");
  EXPECT_TRUE(hanging.Err.Is(common::ErrorKind::Timeout));
}

}  // namespace
}  // namespace quorvane::nethealth
