#pragma once
// Slows password guessing. Every login attempt counts against its source
// address and against the total over a sliding minute until it succeeds, so
// parallel guesses count too. Past the allowance a source waits, and each
// further lockout doubles its wait; past the total allowance every source
// waits until the minute has room again.
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace web {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  struct Allowance {
    size_t perSource = 5;
    size_t total = 30;
    Clock::duration window = std::chrono::minutes(1);
    Clock::duration firstLockout = std::chrono::minutes(1);
    Clock::duration longestLockout = std::chrono::hours(1);
  };

  LoginThrottle() : LoginThrottle(Allowance{}) {}
  explicit LoginThrottle(Allowance allowance) : allowance_(allowance) {}

  // Zero when `source` may try now (the attempt is then counted), else how
  // long it must still wait.
  Clock::duration begin(const std::string& source, Clock::time_point now);
  // The attempt was right: the source's count starts over.
  void succeeded(const std::string& source);

 private:
  struct Record {
    std::deque<Clock::time_point> attempts;  // within the window
    int lockouts = 0;
    Clock::time_point lockedUntil;
  };
  void forget(Clock::time_point now);
  Clock::duration lockout(Record& record, Clock::time_point now) const;

  const Allowance allowance_;
  // Guards sources_ and recent_.
  std::mutex mu_;
  std::map<std::string, Record> sources_;
  std::deque<Clock::time_point> recent_;  // every source's attempts within the window
};

}  // namespace web
