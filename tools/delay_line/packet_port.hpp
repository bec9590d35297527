#pragma once

// One interface of the line: a packet socket that takes every frame arriving on the interface
// and sends frames out of it unchanged, its own sends excepted. Each frame carries a virtio-net
// header in front, so that a checksum the sender left to offload stays to be completed by the
// far end instead of arriving wrong.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace quorvane::delayline {

// struct virtio_net_hdr, carried through untouched (linux/virtio_net.h does not compile as C++).
constexpr std::size_t kVirtioHeaderBytes = 10;
// Frames moved by one system call.
constexpr std::size_t kBatchFrames = 64;

struct ReceivedFrame {
  std::span<const std::byte> Bytes;  // the virtio-net header, then the Ethernet frame
  std::int64_t ArrivalNs = 0;        // when the kernel received it (CLOCK_MONOTONIC)
  bool Oversized = false;            // longer than the interface's MTU allows: cut, not to be carried
};

struct SendOutcome {
  std::size_t Sent = 0;
  bool NextRefused = false;  // the frame after those sent was refused for good (not a full socket)
};

class PacketPort {
 public:
  // Opens the interface by name, in promiscuous mode; the error names it.
  static common::Result<std::unique_ptr<PacketPort>> Open(const std::string& interface);
  ~PacketPort();
  PacketPort(const PacketPort&) = delete;
  PacketPort& operator=(const PacketPort&) = delete;

  int Fd() const { return fd_; }
  // The header and the longest frame the interface's MTU allows.
  std::size_t SlotBytes() const { return slotBytes_; }

  // The frames waiting, at most a batch, valid until the next call; empty when none wait. Their
  // arrival times are the kernel's, however long they waited to be read.
  std::span<const ReceivedFrame> Receive();
  SendOutcome Send(std::span<const std::span<std::byte>> frames);
  // Frames the kernel dropped because this socket's buffer was full, since the last call.
  std::uint64_t TakeKernelDrops() const;
  // The socket's pending error (the interface went down or away), naming the interface.
  common::Error TakeError() const;

 private:
  PacketPort(int fd, std::string interface, std::size_t slotBytes);

  int fd_;
  std::string interface_;
  std::size_t slotBytes_;
  std::vector<std::byte> receiveBuffer_;
  std::vector<iovec> receiveVectors_;
  std::vector<mmsghdr> receiveHeaders_;
  std::vector<std::byte> receiveControl_;  // each frame's timestamp
  std::vector<ReceivedFrame> received_;
};

}  // namespace quorvane::delayline
