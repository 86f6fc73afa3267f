#include "procutil/console.h"

#include <algorithm>

namespace procutil {

bool LineQueue::offer(const std::string& line) {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    if (lines_.size() >= kCapacity) {
      ++dropped_;
      return false;
    }
    lines_.push_back(line);
    wake = waiting_ > 0;
  }
  if (wake) cv_.notify_one();
  return true;
}

std::optional<std::string> LineQueue::pop(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  ++waiting_;
  const bool got = cv_.wait_for(lock, limit, [this] { return !lines_.empty(); });
  --waiting_;
  if (!got) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::optional<std::string> LineQueue::tryPop() {
  std::lock_guard lock(mu_);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

uint64_t LineQueue::dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}

struct Console::State {
  mutable std::mutex mu;
  // guarded by mu:
  std::deque<std::string> lines;
  std::vector<std::shared_ptr<LineQueue>> subs;
};

Console::Console() : state_(std::make_shared<State>()) {}

void Console::Append(std::string line) {
  std::lock_guard lock(state_->mu);
  for (const auto& q : state_->subs) q->offer(line);
  state_->lines.push_back(std::move(line));
  if (state_->lines.size() > kMaxLines) state_->lines.pop_front();
}

Console::Subscription Console::Subscribe() {
  Subscription sub;
  sub.queue = std::make_shared<LineQueue>();
  {
    std::lock_guard lock(state_->mu);
    sub.backlog.assign(state_->lines.begin(), state_->lines.end());
    state_->subs.push_back(sub.queue);
  }
  std::weak_ptr<State> weak = state_;
  std::weak_ptr<LineQueue> queue = sub.queue;
  sub.unsubscribe = [weak, queue] {
    auto state = weak.lock();
    auto q = queue.lock();
    if (!state || !q) return;
    std::lock_guard lock(state->mu);
    auto& subs = state->subs;
    subs.erase(std::remove(subs.begin(), subs.end(), q), subs.end());
  };
  return sub;
}

std::vector<std::string> Console::Lines() const {
  std::lock_guard lock(state_->mu);
  return {state_->lines.begin(), state_->lines.end()};
}

}  // namespace procutil
