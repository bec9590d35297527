#include "velocimetro/upload_body.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quorvane::velocimetro {
namespace {

using namespace std::chrono_literals;
using Clock = UploadBody::Clock;
constexpr std::size_t kPayload = UploadBody::kPayloadSize;
// curl's chunked upload keeps 12 bytes of its 64 KiB buffer for the chunk's framing.
constexpr std::size_t kCurlRoom = 64 * 1024 - 12;

// Reads until the end of the body, in reads of room bytes; the whole body.
std::string readAll(UploadBody& body, std::size_t room) {
  std::string all;
  std::string buffer(room, '\0');
  while (std::size_t got = body.Read(buffer.data(), room)) all.append(buffer, 0, got);
  return all;
}

TEST(UploadBody, FillsEveryBufferWithOneRandomPayloadAgainAndAgain) {
  UploadBody body(Clock::now() + 1h);
  std::string sent;
  std::string buffer(kCurlRoom, '\0');
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(body.Read(buffer.data(), kCurlRoom), kCurlRoom) << "read " << i;
    sent += buffer;
  }
  for (std::size_t i = kPayload; i < sent.size(); ++i) ASSERT_EQ(sent[i], sent[i - kPayload]) << i;
  // Random: no byte value fills the payload (a zeroed one would compress to nothing).
  EXPECT_NE(sent.find_first_not_of(sent[0]), std::string::npos);
}

// However the transport's reads fall, the body is whole payloads: the one under way when the time
// is over ends, and no other begins.
TEST(UploadBody, EndsAtTheEndOfThePayloadUnderWay) {
  struct Case {
    const char* name;
    std::size_t room;
    std::size_t readBeforeTheStop;  // bytes taken while the upload lasts
  };
  for (const Case& c : {Case{"curl's chunk room", kCurlRoom, 3 * kCurlRoom}, Case{"small reads", 1000, 70'000},
                        Case{"reads of two payloads", 2 * kPayload, 2 * kPayload}}) {
    SCOPED_TRACE(c.name);
    const auto stopAt = Clock::now() + 200ms;
    UploadBody body(stopAt);
    std::string buffer(c.room, '\0');
    std::size_t taken = 0;
    while (taken < c.readBeforeTheStop) taken += body.Read(buffer.data(), c.room);
    ASSERT_LT(Clock::now(), stopAt) << "the machine was too slow for the case";
    std::this_thread::sleep_until(stopAt + 10ms);
    taken += readAll(body, c.room).size();
    EXPECT_EQ(taken % kPayload, 0U);
    EXPECT_GE(taken, c.readBeforeTheStop);
    EXPECT_LT(taken, c.readBeforeTheStop + kPayload);
    EXPECT_EQ(body.Read(buffer.data(), c.room), 0U) << "the body stays over";
  }
}

// A connection slow to open asks for the body only after the upload time: one payload goes, so
// that the server's answer is not that of an empty upload.
TEST(UploadBody, FirstAskedAfterTheUploadTimeSendsOnePayload) {
  const auto stopAt = Clock::now() + 20ms;
  UploadBody body(stopAt);
  std::this_thread::sleep_until(stopAt + 10ms);
  EXPECT_EQ(readAll(body, kCurlRoom).size(), kPayload);
}

TEST(UploadBody, NoUploadTimeIsAnEmptyBody) {
  UploadBody body(Clock::now());
  EXPECT_EQ(readAll(body, kCurlRoom).size(), 0U);
}

}  // namespace
}  // namespace quorvane::velocimetro
