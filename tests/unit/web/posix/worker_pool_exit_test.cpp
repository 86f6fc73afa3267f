// drain() joins its workers. Counted through thread-local clean-up, whose
// place at a thread's end is the system's: on POSIX it is done before a join
// returns, which is what this test relies on.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "web/worker_pool.h"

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
