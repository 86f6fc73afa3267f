#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "entry/application.h"

// A request while one is pending is dropped: shutdown runs once.
TEST(QuitQueue, HoldsOneRequestAndDropsTheRest) {
  entry::QuitQueue queue;
  EXPECT_FALSE(queue.pending());
  queue.request();
  queue.request();
  EXPECT_TRUE(queue.pending());
  queue.wait();  // takes the pending one
  EXPECT_FALSE(queue.pending()) << "the second request was kept";

  // The next request wakes a waiter, whether or not it is waiting yet.
  std::atomic<bool> woke{false};
  std::jthread waiter([&] {
    queue.wait();
    woke = true;
  });
  queue.request();
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(queue.pending());
}

// An interrupt while serving asks to quit like any request; once shutdown
// has begun, another one means: out now.
TEST(QuitQueue, AnInterruptDuringShutdownMeansQuitAtOnce) {
  entry::QuitQueue queue;
  EXPECT_FALSE(queue.interrupt());
  EXPECT_FALSE(queue.interrupt());  // still pending: dropped
  queue.wait();
  EXPECT_TRUE(queue.interrupt());
  queue.request();  // a late request changes nothing
  EXPECT_TRUE(queue.interrupt());
}
