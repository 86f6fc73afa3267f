// The handler pool: a blocked task never holds up another, and draining
// waits for every task.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "fixtures/sandbox.h"
#include "web/worker_pool.h"

using namespace std::chrono_literals;

// Eight tasks block on one latch at the same time, and a ninth must still run, so a set of blocked
// workers never keeps a new task waiting.
TEST(WorkerPool, BlockedTasksNeverHoldUpNewOnes) {
  web::WorkerPool pool;
  constexpr int kBlocked = 8;
  std::latch release(1);
  std::atomic<int> started{0};
  for (int i = 0; i < kBlocked; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      ++started;
      release.wait();
    }));
  }
  ASSERT_TRUE(testing_support::waitFor([&] { return started == kBlocked; }));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(pool.submit([&] { ran = true; }));
  EXPECT_TRUE(testing_support::waitFor([&] { return ran.load(); }));
  // Releases the eight blocked tasks so they can finish before the test ends.
  release.count_down();
}

TEST(WorkerPool, DrainRunsWhatWasSubmittedAndRefusesMore) {
  std::atomic<int> finished{0};
  web::WorkerPool pool(1s);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      std::this_thread::sleep_for(5ms);
      ++finished;
    }));
  }
  // drain returns only after all 20 queued tasks have run, and after it submit refuses new tasks
  // by returning false.
  pool.drain();
  EXPECT_EQ(finished, 20);
  EXPECT_FALSE(pool.submit([] {}));
}
