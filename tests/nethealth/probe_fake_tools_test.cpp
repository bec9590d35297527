/*
 * Checks what the probes learn from a tool's behaviour and that later runs follow it. The tests
 * arrange PATH through FakeTools, with a scripted tool or with none, call probeTracerouteTool or
 * probePingTool and compare the returned ToolState. The recorded argument lines show which trials
 * were made. Some tests pass the state on to runTracerouteWith or runPingWith, to see that a
 * refused option or interval stays out of the real call.
 */
#include <gtest/gtest.h>

#include "nethealth/probe_fake_tools.hpp"
#include "nethealth/tool_state.hpp"

namespace quorvane::nethealth {
namespace {

using testing::FakeTools;

// A traceroute that refuses the listed options with the given complaint, as the various
// implementations word it, and otherwise prints a hop line with a host name.
std::string tracerouteRejecting(const std::string& options, const std::string& complaint) {
  // The options text becomes a shell case pattern, so "-w|-q" matches either one. The complaint
  // lands inside double quotes, where the shell still expands $a to the refused option and ${a#-}
  // to the same without its dash: for -w the busybox wording ends in 'w'.
  return "for a in \"$@\"; do case \"$a\" in " + options + ") echo \"" + complaint +
         "\" >&2; exit 2;; esac; done\n"
         "echo ' 1  gateway.example (127.0.0.1)  0.040 ms  0.010 ms  0.009 ms'";
}

std::string rejectedLine(const std::string& option) {
  return "nethealth: 'traceroute " + option + "' parece não ser suportado nesta distro. O teste não será executado.";
}

// "Bad option", "invalid option" and "unrecognized option" count as a refusal. A complaint about a
// missing argument shows that the tool knows the option, so it stays, although the script exits
// with 2 either way. Only when nothing is left does the state carry an error.
TEST(ProbeTraceroute, LeavesOutTheOptionsTheToolRejects) {
  struct Case {
    std::string name;
    std::string options;  // case pattern of the rejected options
    std::string complaint;
    std::vector<std::string> templ;
    std::string display;
    // Options that must be reported, one line each; the row with the missing argument expects
    // none, despite its nonzero exits.
    std::vector<std::string> logged;
    std::string probeError;
  };
  const std::vector<Case> cases = {
      {"modern traceroute without -n",
       "-n",
       "Bad option \\`$a' (argc 1)",
       {"-w", "1", "-q", "3", "-m", "20"},
       "traceroute -w 1 -q 3 -m 20",
       {"-n"},
       ""},
      {"busybox wording",
       "-w|-q",
       "traceroute: invalid option -- '${a#-}'",
       {"-n", "-m", "20"},
       "traceroute -n -m 20",
       {"-w", "-q"},
       ""},
      {"long-option wording",
       "-m",
       "traceroute: unrecognized option '$a'",
       {"-w", "1", "-q", "3", "-n"},
       "traceroute -w 1 -q 3 -n",
       {"-m"},
       ""},
      {"a complaint that is not a rejection",
       "-w|-q|-n|-m",
       "Option \\`$a' requires an argument",
       {"-w", "1", "-q", "3", "-n", "-m", "20"},
       "traceroute -w 1 -q 3 -n -m 20",
       {},
       ""},
      {"every option rejected",
       "-w|-q|-n|-m",
       "Bad option \\`$a' (argc 1)",
       {},
       "",
       {"-w", "-q", "-n", "-m"},
       "não foi possível determinar flags válidos para traceroute no Linux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTools tools;
    tools.Add("traceroute", tracerouteRejecting(c.options, c.complaint));
    ::testing::internal::CaptureStderr();
    // Nothing but the probe runs while standard error is captured, so the line count below covers
    // its messages alone.
    const ToolState state = probeTracerouteTool();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(state.Command, "traceroute");
    EXPECT_EQ(state.Template, c.templ);
    EXPECT_EQ(state.Display, c.display);
    EXPECT_EQ(state.ProbeError.Message(), c.probeError);
    // Each option is tried alone, without value or target.
    EXPECT_EQ(tools.Calls("traceroute"), "-w\n-q\n-n\n-m\n");
    // Counting the lines catches a surplus or repeated message, which the search for each expected
    // line would miss.
    std::size_t lines = 0;
    for (char ch : log) lines += ch == '\n';
    EXPECT_EQ(lines, c.logged.size()) << log;
    for (const std::string& option : c.logged) {
      EXPECT_NE(log.find(rejectedLine(option) + "\n"), std::string::npos) << log;
    }
  }
}

// A missing tool has refused nothing, so the probe keeps the full template and records no error;
// the absence is reported only when a run is attempted.
TEST(ProbeTraceroute, MissingToolKeepsEveryOptionSilently) {
  FakeTools tools(/*alone=*/true);
  ::testing::internal::CaptureStderr();
  const ToolState state = probeTracerouteTool();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(state.ProbeError);
  EXPECT_EQ(state.Display, "traceroute -w 1 -q 3 -n -m 20");
  EXPECT_EQ(runTracerouteWith(state, "127.0.0.1").Err.Message(),
            "comando 'traceroute' não encontrado no PATH do sistema");
}

TEST(ProbeTraceroute, WithoutNumericAddressesHopsNoLongerParse) {
  FakeTools tools;
  tools.Add("traceroute", tracerouteRejecting("-n", "Bad option \\`$a' (argc 1)"));
  ::testing::internal::CaptureStderr();
  const ToolState state = probeTracerouteTool();
  ::testing::internal::GetCapturedStderr();

  const common::Result<std::vector<report::TraceHop>> outcome = runTracerouteWith(state, "127.0.0.1");
  EXPECT_EQ(tools.Calls("traceroute"), "-w\n-q\n-n\n-m\n-w 1 -q 3 -m 20 127.0.0.1\n");
  EXPECT_TRUE(outcome.Value.empty());
  EXPECT_EQ(outcome.Err.Message(),
            "[Traceroute Parser Unix] nenhum salto válido foi encontrado (formato desconhecido?)");
}

TEST(ProbePing, FallsBackToOneSecondWhenTheShortIntervalFails) {
  struct Case {
    std::string name;
    // Needed in the row without a script, since an installed ping would otherwise be found.
    bool alone;
    std::string body;  // empty: no ping at all
    std::string interval;
  };
  const std::vector<Case> cases = {
      {"interval accepted", false, "exit 0", "0.4"},
      {"interval refused", false,
       "case \" $* \" in *' -i 0.4 '*) echo 'ping: cannot flood; minimal interval allowed for user is 1000ms' >&2; "
       "exit 2;; esac\nexit 0",
       "1"},
      {"tool missing", true, "", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTools tools(c.alone);
    if (!c.body.empty()) tools.Add("ping", c.body);
    const ToolState state = probePingTool();

    EXPECT_EQ(state.Command, "ping");
    // The placeholder stays in the template; the count is filled in only by a run.
    EXPECT_EQ(state.Template, (std::vector<std::string>{"-c", "%d", "-i", c.interval}));
    EXPECT_EQ(state.Display, "ping -c <count> -i " + c.interval);
    EXPECT_FALSE(state.ProbeError);
    if (!c.body.empty()) {
      // A single trial: after a refusal the one-second interval is adopted without being tried.
      EXPECT_EQ(tools.Calls("ping"), "-c 1 -i 0.4 127.0.0.1\n");
    }
  }
}

TEST(ProbePing, RefusedIntervalIsUsedForEveryLaterPing) {
  FakeTools tools;
  // The blanks around $* let the pattern match -i 0.4 as whole words at any position. The trial is
  // refused with status 2, while a call with -i 1 falls through to the stored output.
  tools.Add("ping", "case \" $* \" in *' -i 0.4 '*) exit 2;; esac\ncat '" +
                        (std::string(QV_FIXTURES_DIR) + "/nethealth/ping/iputils_all_answered.txt") + "'");
  const ToolState state = probePingTool();

  const common::Result<report::PingResult> outcome = runPingWith(state, "127.0.0.1", 7);
  EXPECT_FALSE(outcome.Err) << outcome.Err.Message();
  // The figures come from the stored output, not from the count of 7 that was asked for.
  EXPECT_EQ(outcome.Value.PacketsRecv, 5);
  EXPECT_EQ(tools.Calls("ping"), "-c 1 -i 0.4 127.0.0.1\n-c 7 -i 1 127.0.0.1\n");
}

}  // namespace
}  // namespace quorvane::nethealth
