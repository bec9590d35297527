#include "delay_line/carrier.hpp"

#include <fmt/format.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "delay_line/clock.hpp"

namespace quorvane::delayline {
namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
// Batches read from one interface before the due frames are sent again: a flood one way must
// not hold back the other direction's departures.
constexpr int kBatchesPerTurn = 16;
// Below this, waiting to read arrivals saves nothing worth the risk of a late departure.
constexpr std::int64_t kShortestReadDelayNs = 1'000'000;

void warnOversizedOnce(const Direction& direction) {
  if (direction.Count.Oversized != 1) return;
  fmt::print(stderr,
             "delay_line: {}: quadro maior que a MTU descartado (segmentação por GSO/TSO ou agregação por GRO "
             "ligada numa das pontas?)\n",
             direction.Name);
}

void admit(Direction& direction, const ReceivedFrame& frame) {
  Counts& count = direction.Count;
  ++count.Received;
  if (frame.Oversized || frame.Bytes.size() < kVirtioHeaderBytes) {
    ++count.Oversized;
    return warnOversizedOnce(direction);
  }
  if (direction.Held.Full()) {
    ++count.NoRoom;
    return;
  }
  const Verdict verdict = direction.Link.Admit(frame.ArrivalNs, frame.Bytes.size() - kVirtioHeaderBytes);
  switch (verdict.What) {
    case Fate::Carried:
      return direction.Held.Push(frame.Bytes, verdict.ReleaseNs);
    case Fate::QueueFull:
      ++count.QueueFull;
      return;
    case Fate::Lost:
      ++count.Lost;
      return;
  }
}

void receive(Direction& direction) {
  for (int batch = 0; batch < kBatchesPerTurn; ++batch) {
    const std::span<const ReceivedFrame> frames = direction.From.Receive();
    if (frames.empty()) return;
    for (const ReceivedFrame& frame : frames) admit(direction, frame);
  }
}

// Sends every frame whose time has come; returns when the next one is due.
std::int64_t release(Direction& direction, std::int64_t nowNs) {
  std::array<std::span<std::byte>, kBatchFrames> due;
  FrameQueue& held = direction.Held;
  while (!direction.Blocked && !held.Empty()) {
    std::size_t count = 0;
    while (count < std::min(held.Size(), kBatchFrames) && held.ReleaseNs(count) <= nowNs) {
      due[count] = held.Frame(count);
      ++count;
    }
    if (count == 0) return held.ReleaseNs(0);
    const SendOutcome outcome = direction.To.Send({due.data(), count});
    held.Pop(outcome.Sent);
    direction.Count.Delivered += outcome.Sent;
    if (outcome.NextRefused) {
      held.Pop(1);
      ++direction.Count.Refused;
    } else if (outcome.Sent < count) {
      direction.Blocked = true;
    }
  }
  return kNever;
}

// How long arrivals may wait unread while frames are held (0: read each as it comes). A frame
// arriving now leaves no earlier than the shortest delay later, and its arrival time is the
// kernel's stamp: reading within half of that keeps every departure on time, and a busy line
// then wakes only for departures, reading what came meanwhile.
std::int64_t readWithinNs(const Direction& direction) {
  const std::int64_t halfNs = direction.Link.ShortestDelayNs() / 2;
  return halfNs < kShortestReadDelayNs ? 0 : halfNs;
}

timespec untilNs(std::int64_t deadlineNs, std::int64_t nowNs) {
  const std::int64_t waitNs = std::max<std::int64_t>(0, deadlineNs - nowNs);
  return {static_cast<time_t>(waitNs / kNsPerSecond), static_cast<long>(waitNs % kNsPerSecond)};
}

}  // namespace

common::Error Carry(Direction& towardWorld, Direction& towardClient, int stopFd) {
  std::array<Direction*, 2> directions = {&towardWorld, &towardClient};
  for (;;) {
    const std::int64_t nowNs = ClockNs(CLOCK_MONOTONIC);
    std::int64_t nextNs = kNever;
    for (Direction* direction : directions) nextNs = std::min(nextNs, release(*direction, nowNs));

    // One entry per socket: each reads one direction's arrivals and sends the other's departures.
    std::array<pollfd, 3> watched = {pollfd{stopFd, POLLIN, 0}};
    for (std::size_t i = 0; i < directions.size(); ++i) {
      const Direction& arriving = *directions[i];
      const Direction& leaving = *directions[1 - i];
      const std::int64_t waitNs = arriving.Held.Empty() ? 0 : readWithinNs(arriving);
      if (waitNs > 0) nextNs = std::min(nextNs, nowNs + waitNs);
      const auto events = static_cast<short>((waitNs == 0 ? POLLIN : 0) | (leaving.Blocked ? POLLOUT : 0));
      watched[i + 1] = {arriving.From.Fd(), events, 0};
    }
    const timespec timeout = untilNs(nextNs, nowNs);
    if (ppoll(watched.data(), watched.size(), nextNs == kNever ? nullptr : &timeout, nullptr) < 0) continue;
    if ((watched[0].revents & POLLIN) != 0) return {};
    for (std::size_t i = 0; i < directions.size(); ++i) {
      if ((watched[i + 1].revents & (POLLERR | POLLNVAL)) != 0) {
        if (common::Error err = directions[i]->From.TakeError(); err) return err;
      }
      if ((watched[i + 1].revents & POLLOUT) != 0) directions[1 - i]->Blocked = false;
      // Every wake reads what has arrived either way, watched or not.
      receive(*directions[i]);
    }
  }
}

std::string Summary(const Direction& direction) {
  const Counts& c = direction.Count;
  return fmt::format(
      "{}: {} quadros recebidos, {} entregues, {} perdidos no sorteio, {} descartados com a fila cheia, "
      "{} sem espaço, {} maiores que a MTU, {} recusados na saída, {} perdidos no núcleo, {} na linha ao parar",
      direction.Name, c.Received, c.Delivered, c.Lost, c.QueueFull, c.NoRoom, c.Oversized, c.Refused, c.KernelDrops,
      direction.Held.Size());
}

}  // namespace quorvane::delayline
