#include "web/login_throttle.h"

#include <algorithm>

namespace web {

void LoginThrottle::forget(Clock::time_point now) {
  const auto horizon = now - allowance_.window;
  while (!recent_.empty() && recent_.front() <= horizon) recent_.pop_front();
  for (auto it = sources_.begin(); it != sources_.end();) {
    auto& attempts = it->second.attempts;
    while (!attempts.empty() && attempts.front() <= horizon) attempts.pop_front();
    // A source that has been quiet for a whole lockout starts over.
    const bool quiet = attempts.empty() && it->second.lockedUntil + allowance_.longestLockout <= now;
    it = quiet ? sources_.erase(it) : std::next(it);
  }
}

LoginThrottle::Clock::duration LoginThrottle::lockout(Record& record, Clock::time_point now) const {
  auto length = allowance_.firstLockout * (1 << std::min(record.lockouts, 16));
  ++record.lockouts;
  record.lockedUntil = now + std::min<Clock::duration>(length, allowance_.longestLockout);
  record.attempts.clear();
  return record.lockedUntil - now;
}

LoginThrottle::Clock::duration LoginThrottle::begin(const std::string& source, Clock::time_point now) {
  std::lock_guard lock(mu_);
  forget(now);
  auto known = sources_.find(source);
  if (known != sources_.end()) {
    Record& record = known->second;
    if (record.lockedUntil > now) return record.lockedUntil - now;
    if (record.attempts.size() >= allowance_.perSource) return lockout(record, now);
  }
  // A source is remembered only once it may try, so refused sources cost nothing.
  if (recent_.size() >= allowance_.total) return recent_.front() + allowance_.window - now;
  sources_[source].attempts.push_back(now);
  recent_.push_back(now);
  return Clock::duration::zero();
}

void LoginThrottle::succeeded(const std::string& source) {
  std::lock_guard lock(mu_);
  sources_.erase(source);
}

}  // namespace web
