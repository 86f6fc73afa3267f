// The handler pool has a cap: tasks that block wait their turn beyond their
// share of it, and quick tasks keep a reserve of workers however many block.
#include <gtest/gtest.h>

#include <atomic>

#include "base/context.h"
#include "fixtures/sandbox.h"
#include "web/worker_pool.h"

using namespace std::chrono_literals;
using testing_support::waitFor;
using web::Pace;

namespace {

// Blocked tasks wait on `released`; leaving the scope releases them, so a
// failed check never leaves the pool's drain waiting.
struct ReleaseOnExit {
  const Context& released;
  ~ReleaseOnExit() { released.cancel(); }
};

TEST(WorkerPoolCap, ThreeHundredBlockedTasksStayWithinTheCapAndAQuickOneStillRuns) {
  const Context released = Context::background().withCancel();
  std::atomic<int> started{0}, finished{0};
  web::WorkerPool pool;
  const ReleaseOnExit releaseOnExit{released};
  const web::WorkerPool::Limits limits;
  constexpr int kBlocked = 300;
  for (int i = 0; i < kBlocked; ++i) {
    ASSERT_TRUE(pool.submit(
        [&] {
          ++started;
          (void)released.sleepFor(60s);  // like a call to an outside service that does not answer
          ++finished;
        },
        Pace::MayBlock));
  }
  const int share = static_cast<int>(limits.maxWorkers - limits.quickReserve);
  ASSERT_TRUE(waitFor([&] { return started >= share; }));
  EXPECT_LE(pool.threads(), limits.maxWorkers);

  std::atomic<int> quick{0};
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.submit([&] { ++quick; }));
  EXPECT_TRUE(waitFor([&] { return quick == 20; })) << "quick tasks run while the others wait";
  EXPECT_EQ(started, share) << "the blocked ones wait their turn";
  EXPECT_LE(pool.threads(), limits.maxWorkers);

  released.cancel();
  EXPECT_TRUE(waitFor([&] { return finished == kBlocked; })) << "every queued task ran in the end";
  EXPECT_LE(pool.threads(), limits.maxWorkers);
}

TEST(WorkerPoolCap, TasksThatMayBlockNeverRunMoreThanTheirShareAtOnce) {
  const Context released = Context::background().withCancel();
  const Context quickReleased = Context::background().withCancel();
  std::atomic<int> running{0}, most{0}, finished{0}, quickRunning{0};
  web::WorkerPool pool(web::WorkerPool::Limits{.maxWorkers = 4, .quickReserve = 1});
  const ReleaseOnExit releaseOnExit{released}, quickReleaseOnExit{quickReleased};
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(pool.submit(
        [&] {
          const int now = ++running;
          int seen = most;
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          (void)released.sleepFor(60s);
          --running;
          ++finished;
        },
        Pace::MayBlock));
  }
  ASSERT_TRUE(waitFor([&] { return running == 3; }));
  // A quick task may take the reserved worker.
  ASSERT_TRUE(pool.submit([&] {
    ++quickRunning;
    (void)quickReleased.sleepFor(60s);
  }));
  EXPECT_TRUE(waitFor([&] { return quickRunning == 1; }));
  released.cancel();
  EXPECT_TRUE(waitFor([&] { return finished == 10; }));
  EXPECT_EQ(most, 3);
  quickReleased.cancel();
  pool.drain();
  EXPECT_EQ(pool.threads(), 0u);
}

}  // namespace
