// Password guessing is slowed per network address and over all of them
// together, never at this machine, on a clock of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "web/login_throttle.h"

using namespace std::chrono_literals;
using web::LoginThrottle;

namespace {

using Clock = LoginThrottle::Clock;
const Clock::time_point t0{};

bool allowed(LoginThrottle& throttle, const std::string& source, Clock::time_point at) {
  return throttle.begin(source, at) == Clock::duration::zero();
}

// One login attempt: who, when, whether it may go on, and whether it then
// turns out right.
struct Step {
  std::string source;
  Clock::duration at;
  bool allowed;
  bool right = false;
};
using Steps = std::vector<Step>;

Steps operator+(Steps a, const Steps& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `each` wrong guesses from each of `count` LAN addresses, round after
// round, one second apart, starting at `from`; all expected to go on.
Steps guesses(int count, int each, Clock::duration from, int firstHost = 1) {
  Steps out;
  for (int round = 0; round < each; ++round)
    for (int host = firstHost; host < firstHost + count; ++host)
      out.push_back({"192.168.1." + std::to_string(host), from + round * 1s, true});
  return out;
}

// One more attempt from each of `count` LAN addresses at `at`, all
// expected to wait.
Steps refused(int count, Clock::duration at) {
  Steps out;
  for (int host = 1; host <= count; ++host) out.push_back({"192.168.1." + std::to_string(host), at, false});
  return out;
}

// The owner at this machine, by every loopback form, many times over.
Steps owner(Clock::duration at) {
  Steps out;
  for (int i = 0; i < 20; ++i)
    for (const char* source : {"127.0.0.1", "::1", "127.0.0.2"}) out.push_back({source, at, true, i % 2 == 1});
  return out;
}

struct Case {
  const char* what;
  Steps steps;
};

}  // namespace

TEST(LoginThrottle, WhoIsHeldBackByWhom) {
  const Case cases[] = {
      {"the owner at this machine gets in after six LAN addresses used up the total",
       guesses(6, 5, 0s) + Steps{{"192.168.1.99", 10s, false}} + owner(10s)},
      {"the owner gets in while every LAN address is locked out and the total is used up",
       guesses(6, 5, 0s) + refused(6, 6s) + refused(6, 7s) + owner(8s) + owner(59s)},
      {"the owner's attempts take nothing from the LAN's allowance",
       owner(0s) + owner(1s) + guesses(6, 5, 2s) + Steps{{"192.168.1.7", 10s, false}}},
      {"device B is not slowed by device A's failures",
       guesses(1, 5, 0s) + Steps{{"192.168.1.1", 6s, false}, {"192.168.1.1", 7s, false}} +
           guesses(1, 4, 8s, 2) + Steps{{"192.168.1.2", 12s, true, true}}},
      {"one address gets five guesses, then waits however often it asks",
       guesses(1, 5, 0s) + Steps{{"192.168.1.1", 5s, false}, {"192.168.1.1", 30s, false}, {"192.168.1.1", 64s, false}} +
           guesses(1, 5, 66s) + Steps{{"192.168.1.1", 71s, false}}},
      {"thirty in a minute over all addresses; a fresh address then waits as well, until the minute has room",
       guesses(10, 3, 0s) + Steps{{"192.168.1.200", 30s, false}, {"10.0.0.5", 30s, false}, {"192.168.1.200", 61s, true}}},
      {"right passwords give their count back, so devices that log in never use up the total",
       guesses(6, 4, 0s) + guesses(5, 1, 4s, 50) + Steps{{"192.168.1.60", 5s, true, true}, {"192.168.1.61", 5s, true, true},
                                                        {"192.168.1.62", 5s, true, true}, {"192.168.1.60", 5s, true, true}} +
           Steps{{"192.168.1.63", 6s, true}, {"192.168.1.64", 6s, false}}},
      {"a right password starts its own address over",
       guesses(1, 4, 0s) + Steps{{"192.168.1.1", 4s, true, true}} + guesses(1, 5, 5s) + Steps{{"192.168.1.1", 10s, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoginThrottle throttle;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const bool allowed = throttle.begin(step.source, t0 + step.at) == Clock::duration::zero();
      if (allowed != step.allowed) {
        ADD_FAILURE() << "step " << i << ": " << step.source << " at " << (step.at / 1s) << " s "
                      << (allowed ? "went on" : "had to wait");
        break;  // the rest of the case depends on this step
      }
      if (allowed && step.right) throttle.succeeded(step.source);
    }
  }
}

// A guesser holding a whole /24 asks from every address every second for
// ten minutes; the owner tries each second too.
TEST(LoginThrottle, A254AddressGuesserGetsThirtyAMinuteAndTheOwnerAlwaysGetsIn) {
  LoginThrottle throttle;
  std::vector<Clock::time_point> admitted;
  for (auto at = t0; at < t0 + 10min; at += 1s) {
    for (int host = 1; host <= 254; ++host)
      if (allowed(throttle, "192.168.7." + std::to_string(host), at)) admitted.push_back(at);
    ASSERT_TRUE(allowed(throttle, "127.0.0.1", at)) << "at " << (at - t0) / 1s << " s";
  }
  size_t most = 0;
  for (auto first = admitted.begin(); first != admitted.end(); ++first) {
    const auto end = std::lower_bound(first, admitted.end(), *first + 1min);
    most = std::max<size_t>(most, end - first);
  }
  EXPECT_EQ(most, 30u) << "guesses in the busiest minute";
  EXPECT_LE(admitted.size(), 10u * 30u);
}

TEST(LoginThrottle, AFloodOfAddressesIsNotRememberedBeyondTheBound) {
  LoginThrottle::Allowance allowance;
  allowance.total = 100000;
  allowance.sources = 64;
  LoginThrottle throttle(allowance);
  for (int i = 0; i < 5000; ++i) {
    const std::string source = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
    const auto wait = throttle.begin(source, t0 + i * 1ms);
    EXPECT_EQ(wait == Clock::duration::zero(), i < 64) << source;
  }
  EXPECT_EQ(throttle.remembered(), 64u);
  EXPECT_TRUE(allowed(throttle, "10.0.0.1", t0 + 10s)) << "a remembered address keeps its own count";
  EXPECT_TRUE(allowed(throttle, "127.0.0.1", t0 + 10s)) << "the owner is never part of the table";
  // Once their minute is over without a lockout, addresses are forgotten and new ones get in.
  EXPECT_TRUE(allowed(throttle, "10.9.9.9", t0 + 70s));
  EXPECT_EQ(throttle.remembered(), 1u);
}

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
