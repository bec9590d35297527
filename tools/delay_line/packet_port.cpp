/*
 * Moves frames between a packet socket and memory in batches. Open configures and binds the socket
 * and sizes the slots from the interface's MTU; the constructor then wires one set of receive
 * buffers that every Receive reuses, so its frames must be copied or sent before the next call.
 * Receive also shifts the kernel's wall-clock stamps onto the monotonic clock. Send builds its own
 * headers over the caller's bytes and leaves frames not taken to the caller.
 */
#include "delay_line/packet_port.hpp"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/errorf.hpp"
#include "delay_line/clock.hpp"

namespace quorvane::delayline {
namespace {

// Room for one VLAN tag beside the Ethernet header.
constexpr std::size_t kLinkHeaderBytes = ETH_HLEN + 4;
// A deep receive buffer absorbs a burst at line rate while the line is busy sending.
constexpr int kReceiveBufferBytes = 8 << 20;
// One timestamp's control message, with its header and padding.
constexpr std::size_t kControlBytes = CMSG_SPACE(sizeof(timespec));

// The frame's reception time, stamped by the kernel in CLOCK_REALTIME, on the monotonic clock;
// nowNs when there is none.
std::int64_t arrivalNs(msghdr& message, std::int64_t realNowNs, std::int64_t monotonicNowNs) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
    // A frame stamped 3 ms before realNowNs is placed 3 ms before monotonicNowNs: the wait carries
    // over from one clock to the other, though their absolute values do not.
    const std::int64_t waitedNs = realNowNs - Nanos(stamp);
    // A clock step makes the stamp meaningless; the frame is then taken as arriving now.
    if (waitedNs >= 0 && waitedNs < kNsPerSecond) return monotonicNowNs - waitedNs;
  }
  return monotonicNowNs;
}

// Reads errno, so it must run before another call can change it.
common::Error systemError(const std::string& what, const std::string& interface) {
  return common::Errorf("%s (%s): %s", what, interface, std::strerror(errno));
}

// The size passed to the kernel is that of T, so the value must have the exact type the option
// expects: int for the switches, packet_mreq for the membership.
template <typename T>
bool setOption(int fd, int level, int name, const T& value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

}  // namespace

common::Result<std::unique_ptr<PacketPort>> PacketPort::Open(const std::string& interface) {
  const unsigned index = if_nametoindex(interface.c_str());
  if (index == 0) return {nullptr, common::Errorf("interface ausente: %s", interface)};
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL));
  if (fd < 0) return {nullptr, systemError("socket de pacotes indisponível", interface)};
  std::unique_ptr<PacketPort> port;

  ifreq request{};
  // The request starts zeroed and the copy stops one byte short, so the name stays terminated.
  std::strncpy(request.ifr_name, interface.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFMTU, &request) != 0) {
    // The message is built before close, which may overwrite errno. No port owns the descriptor
    // yet, so it is closed by hand.
    const common::Error err = systemError("MTU ilegível", interface);
    close(fd);
    return {nullptr, err};
  }
  // An MTU of 1500 gives slots of 10 + 18 + 1500 = 1528 bytes. From here on the port closes the
  // socket on every return.
  port.reset(
      new PacketPort(fd, interface, kVirtioHeaderBytes + kLinkHeaderBytes + static_cast<std::size_t>(request.ifr_mtu)));

  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  address.sll_ifindex = static_cast<int>(index);
  packet_mreq promiscuous{};
  promiscuous.mr_ifindex = static_cast<int>(index);
  promiscuous.mr_type = PACKET_MR_PROMISC;
  // The chain stops at the first failure, leaving that call's errno for the message below.
  // PACKET_IGNORE_OUTGOING keeps frames leaving the interface from being read back as arrivals,
  // and SO_RCVBUFFORCE may exceed the system's buffer limit but needs the privilege to do so.
  const bool configured =
      setOption(fd, SOL_PACKET, PACKET_VNET_HDR, 1) && setOption(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, 1) &&
      setOption(fd, SOL_PACKET, PACKET_QDISC_BYPASS, 1) &&
      setOption(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, promiscuous) &&
      setOption(fd, SOL_SOCKET, SO_RCVBUFFORCE, kReceiveBufferBytes) && setOption(fd, SOL_SOCKET, SO_TIMESTAMPNS, 1) &&
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!configured) return {nullptr, systemError("socket de pacotes recusou a configuração", interface)};
  return {std::move(port), {}};
}

PacketPort::PacketPort(int fd, std::string interface, std::size_t slotBytes)
    : fd_(fd),
      interface_(std::move(interface)),
      slotBytes_(slotBytes),
      receiveBuffer_(kBatchFrames * slotBytes),
      receiveVectors_(kBatchFrames),
      receiveHeaders_(kBatchFrames),
      receiveControl_(kBatchFrames * kControlBytes),
      received_(kBatchFrames) {
  // The headers keep raw pointers into the other vectors, which therefore must not be resized
  // after this.
  for (std::size_t i = 0; i < kBatchFrames; ++i) {
    receiveVectors_[i] = {receiveBuffer_.data() + i * slotBytes_, slotBytes_};
    receiveHeaders_[i].msg_hdr.msg_iov = &receiveVectors_[i];
    receiveHeaders_[i].msg_hdr.msg_iovlen = 1;
    receiveHeaders_[i].msg_hdr.msg_control = receiveControl_.data() + i * kControlBytes;
  }
}

PacketPort::~PacketPort() { close(fd_); }

std::span<const ReceivedFrame> PacketPort::Receive() {
  // The kernel overwrites this length with what it wrote, so the full room is restored before each
  // call; otherwise a later stamp might not fit.
  for (mmsghdr& header : receiveHeaders_) header.msg_hdr.msg_controllen = kControlBytes;
  const int count = recvmmsg(fd_, receiveHeaders_.data(), kBatchFrames, MSG_DONTWAIT, nullptr);
  // No frame waiting and a failed call look alike to the caller.
  if (count <= 0) return {};
  // Both clocks are read once, after the batch is in, so its frames share one reference.
  const std::int64_t realNowNs = ClockNs(CLOCK_REALTIME);
  const std::int64_t monotonicNowNs = ClockNs(CLOCK_MONOTONIC);
  const auto frames = static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < frames; ++i) {
    mmsghdr& header = receiveHeaders_[i];
    received_[i] = {{receiveBuffer_.data() + i * slotBytes_, std::min<std::size_t>(header.msg_len, slotBytes_)},
                    arrivalNs(header.msg_hdr, realNowNs, monotonicNowNs),
                    (header.msg_hdr.msg_flags & MSG_TRUNC) != 0};
  }
  return {received_.data(), frames};
}

// Takes at most kBatchFrames from the front; the caller goes on from Sent.
SendOutcome PacketPort::Send(std::span<const std::span<std::byte>> frames) {
  std::array<iovec, kBatchFrames> vectors{};
  std::array<mmsghdr, kBatchFrames> headers{};
  const std::size_t count = std::min(frames.size(), kBatchFrames);
  for (std::size_t i = 0; i < count; ++i) {
    vectors[i] = {frames[i].data(), frames[i].size()};
    headers[i].msg_hdr.msg_iov = &vectors[i];
    headers[i].msg_hdr.msg_iovlen = 1;
  }
  // An error shows only when the first frame fails. If the third of five is refused, this returns
  // 2, and the refusal appears when the next call starts with that frame.
  const int sent = sendmmsg(fd_, headers.data(), static_cast<unsigned>(count), MSG_DONTWAIT);
  if (sent >= 0) return {static_cast<std::size_t>(sent), false};
  // A full socket or an interrupted call can be tried again; other errors count against the first
  // frame.
  return {0, errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR};
}

// Reading the statistics resets them in the kernel, so each call gives only the drops since the
// one before. A failed read counts as 0.
std::uint64_t PacketPort::TakeKernelDrops() const {
  tpacket_stats stats{};
  socklen_t size = sizeof stats;
  if (getsockopt(fd_, SOL_PACKET, PACKET_STATISTICS, &stats, &size) != 0) return 0;
  return stats.tp_drops;
}

// Reading SO_ERROR clears it, so an error is reported once. It arrives in pending, not errno,
// which is why systemError is not used.
common::Error PacketPort::TakeError() const {
  int pending = 0;
  socklen_t size = sizeof pending;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending == 0) return {};
  return common::Errorf("interface %s falhou: %s", interface_, std::strerror(pending));
}

}  // namespace quorvane::delayline
