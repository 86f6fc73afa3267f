#include "web/login_throttle.h"

#include <algorithm>

#include "platform/net.h"

namespace web {

void LoginThrottle::forget(Clock::time_point now) {
  const auto horizon = now - allowance_.window;
  while (!recent_.empty() && recent_.front() <= horizon) recent_.pop_front();
  for (auto it = sources_.begin(); it != sources_.end();) {
    auto& attempts = it->second.attempts;
    while (!attempts.empty() && attempts.front() <= horizon) attempts.pop_front();
    // A source is forgotten once its attempts have left the window, unless
    // it was locked out: then only once it has been quiet for a whole
    // longest lockout since, so waiting out a lockout does not reset its doubling.
    const Record& record = it->second;
    const bool quiet = attempts.empty() && (record.lockouts == 0 || record.lockedUntil + allowance_.longestLockout <= now);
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
  if (platform::isLoopbackIP(source)) return Clock::duration::zero();
  std::lock_guard lock(mu_);
  forget(now);
  auto known = sources_.find(source);
  if (known != sources_.end()) {
    Record& record = known->second;
    if (record.lockedUntil > now) return record.lockedUntil - now;
    if (record.attempts.size() >= allowance_.perSource) return lockout(record, now);
  } else if (sources_.size() >= allowance_.sources) {
    return allowance_.window;
  }
  // A source is remembered only once it may try, so refused sources cost nothing.
  if (recent_.size() >= allowance_.total) return recent_.front() + allowance_.window - now;
  sources_[source].attempts.push_back(now);
  recent_.push_back(now);
  return Clock::duration::zero();
}

void LoginThrottle::succeeded(const std::string& source) {
  std::lock_guard lock(mu_);
  auto known = sources_.find(source);
  if (known == sources_.end()) return;
  // The right attempt is the source's latest; any entry of the total with
  // its time stands for it.
  if (!known->second.attempts.empty()) {
    const auto at = known->second.attempts.back();
    auto counted = std::find(recent_.rbegin(), recent_.rend(), at);
    if (counted != recent_.rend()) recent_.erase(std::next(counted).base());
  }
  sources_.erase(known);
}

size_t LoginThrottle::remembered() const {
  std::lock_guard lock(mu_);
  return sources_.size();
}

}  // namespace web
