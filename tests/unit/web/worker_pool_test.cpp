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
  pool.drain();
  EXPECT_EQ(finished, 20);
  EXPECT_FALSE(pool.submit([] {}));
}

namespace {

// Counts the threads that have run their own clean-up at exit.
struct CountsThreadExit {
  std::atomic<int>* exited = nullptr;
  ~CountsThreadExit() {
    if (exited) ++*exited;
  }
};
thread_local CountsThreadExit threadExit;

}  // namespace

// drain() returns once every worker has been joined, down to its thread's
// last clean-up: nothing of the pool runs afterwards.
TEST(WorkerPool, DrainJoinsEveryWorker) {
  constexpr int kWorkers = 3;
  std::atomic<int> exited{0};
  web::WorkerPool pool;
  std::latch allStarted(kWorkers);  // each task holds its worker until all have one
  for (int i = 0; i < kWorkers; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      threadExit.exited = &exited;
      allStarted.arrive_and_wait();
    }));
  }
  pool.drain();
  EXPECT_EQ(exited, kWorkers);
}
