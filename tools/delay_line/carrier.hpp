#pragma once

// The line's loop: frames in from each interface, judged by their direction's link, held until
// their time, and out of the other interface.

#include <cstdint>
#include <string>

#include "delay_line/frame_queue.hpp"
#include "delay_line/link_model.hpp"
#include "delay_line/packet_port.hpp"

namespace quorvane::delayline {

struct Counts {
  std::uint64_t Received = 0;
  std::uint64_t Delivered = 0;
  std::uint64_t Lost = 0;         // drawn to vanish on the wire
  std::uint64_t QueueFull = 0;    // dropped at the tail of the queue
  std::uint64_t NoRoom = 0;       // the frame limit was reached
  std::uint64_t Oversized = 0;    // longer than the MTU: an aggregate of several packets
  std::uint64_t Refused = 0;      // the outgoing interface refused it
  std::uint64_t KernelDrops = 0;  // the receive buffer overflowed before the line read them
};

struct Direction {
  std::string Name;
  PacketPort& From;
  PacketPort& To;
  LinkModel Link;
  FrameQueue Held;
  Counts Count;
  bool Blocked = false;  // the outgoing socket is full: wait until it can take more
};

// Carries frames both ways until stopFd (a signalfd) becomes readable, or until an interface
// fails (its error).
common::Error Carry(Direction& towardWorld, Direction& towardClient, int stopFd);

// One line of counts for the log.
std::string Summary(const Direction& direction);

}  // namespace quorvane::delayline
