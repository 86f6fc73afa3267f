/*
 * Checks UsageHistory. record takes a run id, a steady time, a wall time and a reading of CPU time
 * and resident memory, and every two readings in one run yield a sample of CPU percent over their
 * interval. idle clears the current figure, a new run id drops the old samples, and only a window
 * of recent samples is kept.
 */
#include "inst/usage.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace inst {
namespace {

using Steady = std::chrono::steady_clock;
using Wall = std::chrono::system_clock;

// A reading of cumulative CPU time and resident bytes, 1000 by default.
platform::TreeUsage reading(std::chrono::milliseconds cpu, uint64_t resident = 1000) {
  return {std::chrono::duration_cast<std::chrono::nanoseconds>(cpu), resident};
}

TEST(UsageHistory, ASampleIsTheCpuTimeBetweenTwoReadingsOverTheirInterval) {
  UsageHistory h;
  const Steady::time_point t0{};
  const Wall::time_point w0 = Wall::now();
  h.record(1, t0, w0, reading(100ms));
  EXPECT_FALSE(h.current()) << "one reading is no rate yet";
  h.record(1, t0 + 2s, w0 + 2s, reading(600ms, 4096));
  ASSERT_TRUE(h.current());
  // 600 - 100 = 500 ms of CPU over 2 s is 25%.
  EXPECT_DOUBLE_EQ(h.current()->cpuPercent, 25.0);
  EXPECT_EQ(h.current()->residentBytes, 4096u);
  h.record(1, t0 + 4s, w0 + 4s, reading(4600ms));
  // 4600 - 600 = 4000 ms of CPU over 2 s is 200%.
  EXPECT_DOUBLE_EQ(h.current()->cpuPercent, 200.0) << "two busy cores";
  EXPECT_EQ(h.samples().size(), 2u);
}

TEST(UsageHistory, ANewRunStartsAfreshAndAnIdleOneHasNoCurrentFigure) {
  UsageHistory h;
  const Steady::time_point t0{};
  const Wall::time_point w0 = Wall::now();
  h.record(1, t0, w0, reading(0ms));
  h.record(1, t0 + 2s, w0 + 2s, reading(1000ms));
  h.idle();
  EXPECT_FALSE(h.current());
  EXPECT_EQ(h.samples().size(), 1u) << "the last run's samples stay until the next run";

  h.record(2, t0 + 10s, w0 + 10s, reading(50ms));
  EXPECT_TRUE(h.samples().empty());
  h.record(2, t0 + 12s, w0 + 12s, reading(30ms));
  ASSERT_TRUE(h.current());
  // 30 ms after 50 ms gives a negative difference, which is clamped to 0.
  EXPECT_DOUBLE_EQ(h.current()->cpuPercent, 0.0) << "time that left the tree never counts below zero";
}

TEST(UsageHistory, KeepsTheLastFiveMinutes) {
  UsageHistory h;
  const Steady::time_point t0{};
  const Wall::time_point w0 = Wall::now();
  for (int i = 0; i <= 200; ++i) h.record(1, t0 + i * 2s, w0 + i * 2s, reading(i * 10ms));
  const auto samples = h.samples();
  ASSERT_FALSE(samples.empty());
  EXPECT_EQ(samples.back().at, w0 + 400s);
  EXPECT_GE(samples.front().at, w0 + 400s - kUsageWindow);
  // 201 readings 2 s apart give 200 samples, from 2 s to 400 s. Those within the last 300 s, from
  // 100 s to 400 s, number 151.
  EXPECT_EQ(samples.size(), 151u);
}

}  // namespace
}  // namespace inst
