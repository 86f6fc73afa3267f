// Password guessing is slowed per source and in total, on a clock of the
// test's own.
#include <gtest/gtest.h>

#include "web/login_throttle.h"

using namespace std::chrono_literals;
using web::LoginThrottle;

namespace {

const LoginThrottle::Clock::time_point t0{};

bool allowed(LoginThrottle& throttle, const std::string& source, LoginThrottle::Clock::time_point at) {
  return throttle.begin(source, at) == LoginThrottle::Clock::duration::zero();
}

}  // namespace

TEST(LoginThrottle, FiveAttemptsPerSourceThenADoublingLockout) {
  LoginThrottle throttle;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(allowed(throttle, "10.0.0.9", t0 + i * 1s)) << i;
  EXPECT_EQ(throttle.begin("10.0.0.9", t0 + 5s), 1min);
  EXPECT_EQ(throttle.begin("10.0.0.9", t0 + 35s), 30s) << "still locked, the wait counts down";
  EXPECT_TRUE(allowed(throttle, "10.0.0.8", t0 + 6s)) << "another source is not held up";

  // After the lockout: five more, then twice as long.
  auto at = t0 + 5s + 1min;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(allowed(throttle, "10.0.0.9", at + i * 1s)) << i;
  EXPECT_EQ(throttle.begin("10.0.0.9", at + 5s), 2min);
}

TEST(LoginThrottle, SuccessStartsTheSourceOverAndOldAttemptsExpire) {
  LoginThrottle throttle;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(allowed(throttle, "a", t0));
  throttle.succeeded("a");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(allowed(throttle, "a", t0 + 1s)) << i;
  EXPECT_FALSE(allowed(throttle, "a", t0 + 2s));

  LoginThrottle spread;
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(allowed(spread, "b", t0 + i * 13s)) << "one every 13 s stays under five a minute";
}

TEST(LoginThrottle, TheTotalHoldsEverySourceBack) {
  LoginThrottle::Allowance allowance;
  allowance.total = 10;
  LoginThrottle throttle(allowance);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(allowed(throttle, "10.0.1." + std::to_string(i), t0 + i * 1s));
  EXPECT_EQ(throttle.begin("10.0.2.1", t0 + 30s), 30s) << "until the first attempt leaves the minute";
  EXPECT_TRUE(allowed(throttle, "10.0.2.1", t0 + 61s));
}
