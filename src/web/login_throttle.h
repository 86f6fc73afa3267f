#pragma once
// Slows password guessing from the network while the owner at this machine
// always gets in.
//
// An attempt from this machine (a loopback address) is never refused and
// never counted: the owner must not be locked out of their own program by
// what other devices do, and a loopback peer is trusted as this machine
// elsewhere too (desktop operations).
//
// Every other attempt counts from the moment it begins, so parallel guesses
// count too, and stays counted for a sliding window unless it turns out
// right: a right password gives its attempt back and starts its address over.
// So the counts are of failures (and attempts still being checked).
//  - Per address: past `perSource` in the window the address waits, and each
//    further lockout of it doubles the wait. One device's typing errors hold
//    back only that device.
//  - In total, over every network address together: past `total` in the
//    window every network address waits until the window has room again,
//    so a guesser holding many addresses still gets at most `total` guesses
//    per window. A device with no failures of its own waits too: from the
//    program's side it is indistinguishable from one more address of the
//    guesser, and letting each fresh address through would add one guess
//    per address the guesser can take (a /24 gives 254). Devices that are
//    already logged in keep their session and are not affected.
//  - At most `sources` addresses are remembered; past that a new address
//    waits instead of pushing out a remembered one, whose lockout would
//    otherwise end early. With the defaults the total allowance keeps the
//    table far below that; the bound holds whatever the allowances are.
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
    size_t sources = 1024;
  };

  LoginThrottle() : LoginThrottle(Allowance{}) {}
  explicit LoginThrottle(Allowance allowance) : allowance_(allowance) {}

  // Zero when `source` (the peer's IP address as text) may try now (the
  // attempt is then counted), else how long it must still wait. Always zero
  // for a loopback address.
  Clock::duration begin(const std::string& source, Clock::time_point now);
  // The attempt was right: its count in the total is given back and the
  // source's own count starts over.
  void succeeded(const std::string& source);

  // How many network addresses are remembered; for tests of the bound.
  size_t remembered() const;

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
  mutable std::mutex mu_;
  std::map<std::string, Record> sources_;  // network addresses only, at most allowance_.sources
  std::deque<Clock::time_point> recent_;   // every network address's attempts within the window, oldest first
};

}  // namespace web
