/*
 * Checks Context: cancelling a parent ends a child that also carries its own hour-long timeout,
 * reporting the cancellation message, while the root stays live. A 10 ms timeout ends a 10 s
 * sleepFor early with the timeout message. A cancel from another thread wakes a grandchild's
 * sleep. sleepFor returns false when the context ends first and true when the full wait passes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/context.h"

using namespace std::chrono_literals;

TEST(Context, ChildrenEndWithTheirParentAndSayWhy) {
  const Context root = Context::background();
  const Context parent = root.withCancel();
  const Context child = parent.withTimeout(1h);
  EXPECT_FALSE(child.done());
  EXPECT_FALSE(child.err());
  parent.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_EQ(child.err()->message, "操作已取消");
  EXPECT_FALSE(root.done());

  const Context timed = root.withTimeout(10ms);
  EXPECT_FALSE(timed.sleepFor(10s)) << "the deadline never ended it";
  EXPECT_EQ(timed.err()->message, "操作超时");
}

TEST(Context, SleepEndsEarlyWhenAnAncestorIsCancelled) {
  const Context parent = Context::background().withCancel();
  const Context child = parent.withCancel();
  std::jthread canceller([&] {
    std::this_thread::sleep_for(50ms);
    parent.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.sleepFor(10s));
  // The 2 s bound leaves wide room over the 50 ms cancel; only a sleep that ran on toward its 10 s
  // would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_TRUE(Context::background().sleepFor(1ms));
}
