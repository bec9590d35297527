// The sandbox's outside world: every server the client reaches, in one process, chosen by Host.

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <fstream>

#include "config/installation.hpp"
#include "world_server/dns_relay.hpp"
#include "world_server/listeners.hpp"
#include "world_server/options.hpp"
#include "world_server/world.hpp"

namespace {

using namespace quorvane;

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

int fail(const std::string& message, int status = kFailed) {
  std::fprintf(stderr, "world_server: %s\n", message.c_str());
  return status;
}

// Serves until SIGTERM or SIGINT (or the death of the script that started it).
int serve(world::WorldState& state, const world::Options& options) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // before any thread starts
  // Set after the signals are blocked, so a parent's death during setup leaves SIGTERM pending for
  // sigwait instead of killing the process midway.
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  // Both sets of ports are bound before either starts serving, so a failed bind returns with no
  // thread running, and the destructors release what was already bound.
  world::Listeners listeners(state);
  if (auto err = listeners.Bind(options.CertFile, options.KeyFile); err) return fail(err.Message());
  world::DNSRelays slowResolvers(world::SlowResolvers(state.world(), state.scenario()), world::kRelayedResolver,
                                 state.scenario().SlowDelay);
  if (auto err = slowResolvers.Bind(); err) return fail(err.Message());
  listeners.Start();
  slowResolvers.Start();
  // Written last, when every port is bound and the threads are started, so whoever waits for the
  // file can connect at once.
  if (!options.ReadyFile.empty()) std::ofstream(options.ReadyFile) << "ready\n";

  int received = 0;
  sigwait(&stopSignals, &received);
  slowResolvers.Stop();
  listeners.Stop();
  return 0;
}

}  // namespace

// Exits with 2 for a bad command line, and with 1 when the installation, the world or a port
// fails. Help is given only when it is the sole argument; otherwise ParseOptions meets the flag
// and refuses it.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(world::UsageText().c_str(), stdout);
    return 0;
  }
  auto [options, err] = world::ParseOptions(args);
  if (err) return fail(err.Message() + "\n" + world::UsageText(), kBadCommandLine);

  auto [installation, installErr] = config::ParseInstallation(config::EmbeddedInstallationJSON());
  if (installErr) return fail(installErr.Message());
  auto [world, worldErr] = world::BuildWorld(installation);
  if (worldErr) return fail(worldErr.Message());

  // Needs no certificate, port or reports directory, and must come before the world is moved into
  // the state.
  if (options.PrintPlan) {
    std::fputs(world::FormatPlan(world, options.World).c_str(), stdout);
    return 0;
  }
  world::WorldState state(std::move(world), options.World, options.ReportsDir);
  return serve(state, options);
}
