/*
 * Checks how a channel passes values between threads, blocks and ends. With capacity 0 a send
 * waits for a receiver; with a larger one it waits only while the buffer is full. Blocking is
 * shown by starting a thread, pausing for kSettle and finding its flag unchanged. Closing wakes
 * whoever is blocked, and values already buffered can still be received before the empty result
 * that marks the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "common/channel.hpp"

namespace quorvane::common {
namespace {

// Long enough for a thread that should be blocked to have finished if it were not.
constexpr auto kSettle = std::chrono::milliseconds(50);

TEST(Channel, RendezvousSendWaitsForReceiver) {
  Channel<int> channel(0);
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    EXPECT_TRUE(channel.Send(7));
    sent = true;
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(sent);
  EXPECT_EQ(channel.Receive(), 7);
  // Receive can return before the sender has set its flag, so the thread is joined before the flag
  // is read again.
  sender.join();
  EXPECT_TRUE(sent);
}

// Taking 1 frees the slot that lets the blocked 3 in; it then comes out behind 2, in sending
// order.
TEST(Channel, BufferedSendBlocksOnlyWhenFull) {
  Channel<int> channel(2);
  EXPECT_TRUE(channel.Send(1));
  EXPECT_TRUE(channel.Send(2));
  std::atomic<bool> thirdSent{false};
  std::jthread sender([&] {
    EXPECT_TRUE(channel.Send(3));
    thirdSent = true;
  });
  std::this_thread::sleep_for(kSettle);
  EXPECT_FALSE(thirdSent);
  EXPECT_EQ(channel.Receive(), 1);
  sender.join();
  EXPECT_TRUE(thirdSent);
  EXPECT_EQ(channel.Receive(), 2);
  EXPECT_EQ(channel.Receive(), 3);
}

TEST(Channel, CloseWakesBlockedReceiver) {
  Channel<int> channel(0);
  // Starts at 99 so that an empty result can only come from Receive.
  std::optional<int> received = 99;
  std::jthread receiver([&] { received = channel.Receive(); });
  std::this_thread::sleep_for(kSettle);
  channel.Close();
  receiver.join();
  EXPECT_EQ(received, std::nullopt);
}

TEST(Channel, CloseFailsBlockedSenderAndDropsItsValue) {
  for (const std::size_t capacity : {0u, 1u}) {
    SCOPED_TRACE(capacity);
    Channel<int> channel(capacity);
    // Fills the buffer first, so that the send of 1 has to block at either capacity.
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_TRUE(channel.Send(100));
    // Starts true, so a false can only come from the failed send.
    std::atomic<bool> result{true};
    std::jthread sender([&] { result = channel.Send(1); });
    std::this_thread::sleep_for(kSettle);
    channel.Close();
    sender.join();
    EXPECT_FALSE(result);
    // What the buffer had accepted is still delivered; the failed value is not.
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(channel.Receive(), 100);
    EXPECT_EQ(channel.Receive(), std::nullopt);
  }
}

// A move-only element type shows that the channel never needs to copy. Closing twice has no
// further effect, and once drained the channel keeps returning nothing.
TEST(Channel, ClosedChannelDrainsThenEnds) {
  Channel<std::unique_ptr<int>> channel(3);
  ASSERT_TRUE(channel.Send(std::make_unique<int>(1)));
  ASSERT_TRUE(channel.Send(std::make_unique<int>(2)));
  channel.Close();
  channel.Close();
  EXPECT_FALSE(channel.Send(std::make_unique<int>(3)));
  auto first = channel.Receive();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, 1);
  auto second = channel.Receive();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, 2);
  EXPECT_EQ(channel.Receive(), std::nullopt);
  EXPECT_EQ(channel.Receive(), std::nullopt);
}

TEST(Channel, ManyProducersAndConsumersLoseNothing) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 4;
  constexpr std::int64_t kPerProducer = 5000;
  for (const std::size_t capacity : {0u, 1u, 16u}) {
    SCOPED_TRACE(capacity);
    Channel<std::int64_t> channel(capacity);
    std::atomic<std::int64_t> count{0};
    std::atomic<std::int64_t> sum{0};
    {
      // The nested scopes set the order: the producers are joined, then the channel is closed,
      // then the consumers are joined. Closing sooner would make sends fail; without closing, the
      // consumers would wait for ever.
      std::vector<std::jthread> consumers;
      for (int i = 0; i < kConsumers; ++i) {
        consumers.emplace_back([&] {
          while (const auto value = channel.Receive()) {
            ++count;
            sum += *value;
          }
        });
      }
      {
        std::vector<std::jthread> producers;
        for (int p = 0; p < kProducers; ++p) {
          producers.emplace_back([&, p] {
            for (std::int64_t i = 1; i <= kPerProducer; ++i) {
              // Producer 0 sends 1 to 5000 and producer 3 sends 15001 to 20000, so each number
              // from 1 to 20000 is sent once and the sum must be 200,010,000.
              EXPECT_TRUE(channel.Send(p * kPerProducer + i));
            }
          });
        }
      }
      channel.Close();
    }
    const std::int64_t total = kProducers * kPerProducer;
    EXPECT_EQ(count, total);
    EXPECT_EQ(sum, total * (total + 1) / 2);
  }
}

}  // namespace
}  // namespace quorvane::common
