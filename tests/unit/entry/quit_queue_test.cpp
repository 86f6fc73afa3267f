#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "entry/application.h"

using namespace std::chrono_literals;

// A request while one is pending is dropped: shutdown runs once.
TEST(QuitQueue, HoldsOneRequestAndDropsTheRest) {
  entry::QuitQueue queue;
  queue.request();
  queue.request();
  queue.wait();  // takes the pending one

  std::atomic<bool> woke{false};
  std::jthread waiter([&] {
    queue.wait();
    woke = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(woke) << "the second request was kept";
  queue.request();
  waiter.join();
  EXPECT_TRUE(woke);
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
