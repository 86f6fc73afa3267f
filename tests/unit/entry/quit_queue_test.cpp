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
