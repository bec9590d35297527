// The sandbox's long-distance link: joins two interfaces at layer 2 and carries every frame
// between them through a bottleneck queue, loss and a propagation delay with jitter, each
// direction with its own settings (see UsageText). Runs until SIGTERM or SIGINT, then prints
// what each direction did and the processor time it took.

#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "delay_line/carrier.hpp"
#include "delay_line/options.hpp"

namespace {

using namespace quorvane::delayline;

int fail(const std::string& message) {
  fmt::print(stderr, "delay_line: {}\n", message);
  return 1;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    fmt::print("{}", UsageText());
    return 0;
  }
  const auto [options, err] = ParseOptions(args);
  if (err) {
    fmt::print(stderr, "delay_line: {}\n{}", err.Message(), UsageText());
    return 2;
  }
  auto [clientSide, clientErr] = PacketPort::Open(options.ClientSide);
  if (clientErr) return fail(clientErr.Message());
  auto [worldSide, worldErr] = PacketPort::Open(options.WorldSide);
  if (worldErr) return fail(worldErr.Message());

  // Departures are timed to the microsecond: the default slack would let them drift by 50 µs.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) return fail("signalfd indisponível");

  // mt19937_64 turns neighbouring seeds into unrelated sequences: one per direction.
  const std::uint64_t seed = options.SeedGiven ? options.Seed : std::random_device()();
  const std::size_t slotBytes = std::max(clientSide->SlotBytes(), worldSide->SlotBytes());
  Direction towardWorld{"rumo ao mundo",
                        *clientSide,
                        *worldSide,
                        LinkModel(options.TowardWorld, seed),
                        FrameQueue(options.FrameLimit, slotBytes),
                        Counts{}};
  Direction towardClient{"rumo ao cliente",
                         *worldSide,
                         *clientSide,
                         LinkModel(options.TowardClient, seed + 1),
                         FrameQueue(options.FrameLimit, slotBytes),
                         Counts{}};
  if (!options.ReadyFile.empty() && !std::ofstream(options.ReadyFile)) {
    return fail("não foi possível criar " + options.ReadyFile);
  }

  const auto started = std::chrono::steady_clock::now();
  const quorvane::common::Error carryErr = Carry(towardWorld, towardClient, stopFd);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  towardWorld.Count.KernelDrops = clientSide->TakeKernelDrops();
  towardClient.Count.KernelDrops = worldSide->TakeKernelDrops();
  for (const Direction* direction : {&towardWorld, &towardClient}) {
    fmt::print(stderr, "delay_line: {}\n", Summary(*direction));
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // The kernel's share includes the receiving namespaces' processing of what the line sends: a
  // veth hands each frame to the far side's stack within the sender's own system call.
  fmt::print(stderr, "delay_line: processador: {:.3f} s de usuário e {:.3f} s de núcleo em {:.3f} s\n",
             seconds(usage.ru_utime), seconds(usage.ru_stime), elapsed.count());
  return carryErr ? fail(carryErr.Message()) : 0;
}
