/*
 * Each context is a State chained to its parent.
 */
#include "base/context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  bool cancelled = false;  // guarded by mu

  // Cancellation is checked before the deadline, and the lock is released before asking the
  // parent, so no two states are ever locked at once. Ending a parent ends its children; ending a
  // child leaves the parent running.
  std::optional<Error> err() const {
    {
      std::lock_guard lock(mu);
      if (cancelled) return Error{"操作已取消"};
    }
    if (deadline && Clock::now() >= *deadline) return Error{"操作超时"};
    return parent ? parent->err() : std::nullopt;
  }
};

Context Context::background() { return Context(std::make_shared<State>()); }

Context Context::withTimeout(Clock::duration limit) const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  child->deadline = Clock::now() + limit;
  return Context(child);
}

Context Context::withCancel() const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  return Context(child);
}

// Only sleepers on this state are woken; children notice within one slice of sleepFor.
void Context::cancel() const {
  std::lock_guard lock(state_->mu);
  state_->cancelled = true;
  state_->cv.notify_all();
}

bool Context::done() const { return state_->err().has_value(); }

std::optional<Error> Context::err() const { return state_->err(); }

bool Context::sleepFor(Clock::duration d) const {
  // Short slices notice a parent's cancellation, which does not signal us.
  const auto until = Clock::now() + d;
  const auto slice = std::chrono::milliseconds(50);
  // For d = 120 ms the waits are 50, 50 and 20 ms, each cut short by a cancel on this context.
  while (Clock::now() < until) {
    if (done()) return false;
    std::unique_lock lock(state_->mu);
    state_->cv.wait_for(lock, std::min<Clock::duration>(slice, until - Clock::now()),
                        [this] { return state_->cancelled; });
  }
  return !done();
}
