/*
 * Produces the upload's body by copying one random payload round and round into the buffer each
 * read brings. offset_ keeps the place between reads, and the clock is asked only where offset_ is
 * 0, so a payload under way is finished even after the time is up.
 */
#include "velocimetro/upload_body.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/error.hpp"
#include "common/log.hpp"

namespace quorvane::velocimetro {

namespace {

common::Error fillRandom(std::vector<char>& payload) {
  std::size_t filled = 0;
  while (filled < payload.size()) {
    const ssize_t got = getrandom(payload.data() + filled, payload.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return common::Error(std::strerror(errno));
    }
    // getrandom may give fewer bytes than asked, so the loop goes on from here.
    filled += static_cast<std::size_t>(got);
  }
  return common::Error();
}

}  // namespace

UploadBody::UploadBody(Clock::time_point stopAt)
    : payload_(kPayloadSize), stopAt_(stopAt), firstBegun_(Clock::now() < stopAt) {
  if (common::Error err = fillRandom(payload_)) common::Logf("Erro gerando payload randomico: %s", err.Message());
}

bool UploadBody::beginsAnother() const { return sentAny_ ? Clock::now() < stopAt_ : firstBegun_; }

std::size_t UploadBody::Read(char* buffer, std::size_t room) {
  std::size_t filled = 0;
  while (filled < room) {
    if (offset_ == 0 && !beginsAnother()) break;
    const std::size_t length = std::min(room - filled, payload_.size() - offset_);
    std::memcpy(buffer + filled, payload_.data() + offset_, length);
    filled += length;
    // Wraps to 0 at the payload's end: a first read with room for 100,000 bytes copies 65,536,
    // then 34,464, and leaves offset_ at 34,464.
    offset_ = (offset_ + length) % payload_.size();
    sentAny_ = true;
  }
  return filled;
}

}  // namespace quorvane::velocimetro
