#include "web/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace web {

WorkerPool::WorkerPool(Limits limits) : limits_(limits), workers_(std::max<size_t>(limits.maxWorkers, 1)) {}

WorkerPool::~WorkerPool() { drain(); }

bool WorkerPool::runnableLocked() const {
  const size_t maxWorkers = workers_.size();
  const size_t blockingShare = maxWorkers - std::min(limits_.quickReserve, maxWorkers - 1);
  return !quick_.empty() || (!mayBlock_.empty() && blocked_ < blockingShare);
}

std::optional<WorkerPool::Task> WorkerPool::takeLocked() {
  if (!runnableLocked()) return std::nullopt;
  auto& queue = quick_.empty() ? mayBlock_ : quick_;
  Task task = std::move(queue.front());
  queue.pop_front();
  if (task.pace == Pace::MayBlock) ++blocked_;
  return task;
}

bool WorkerPool::startLocked() {
  const auto place = std::find_if(workers_.begin(), workers_.end(),
                                  [](const Worker& w) { return !w.thread.joinable() || w.ended; });
  if (place == workers_.end()) return false;
  if (place->thread.joinable()) place->thread.join();  // ended: it returns without touching the pool
  place->ended = false;
  try {
    // The new thread waits for mu_, held here, before it looks at its place.
    place->thread = std::jthread([this, &me = *place] { work(me); });
  } catch (const std::system_error&) {
    return false;
  }
  ++running_;
  return true;
}

bool WorkerPool::offerLocked() {
  if (idle_ > wakeups_) {
    ++wakeups_;
    wake_.notify_one();
    return true;
  }
  return running_ < workers_.size() && startLocked();
}

bool WorkerPool::submit(std::function<void()> task, Pace pace) {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  auto& queue = pace == Pace::MayBlock ? mayBlock_ : quick_;
  queue.push_back(Task{std::move(task), pace});
  // A task over the blocking share waits for a blocked worker to finish,
  // which then takes it; any other is offered to a worker now, or taken by
  // a busy one when it is done.
  if (!runnableLocked() || offerLocked() || running_ > 0) return true;
  queue.pop_back();
  return false;
}

void WorkerPool::work(Worker& me) {
  std::unique_lock lock(mu_);
  auto idleUntil = std::chrono::steady_clock::now() + limits_.idleLifetime;
  for (;;) {
    if (auto task = takeLocked()) {
      // More than this one to do: someone else comes for it.
      if (runnableLocked()) offerLocked();
      lock.unlock();
      task->run();
      const bool blocking = task->pace == Pace::MayBlock;
      task.reset();
      lock.lock();
      if (blocking) --blocked_;
      idleUntil = std::chrono::steady_clock::now() + limits_.idleLifetime;
      continue;
    }
    // Nothing this worker may take; a queued blocking task is taken by the
    // worker whose blocking task ends first.
    if (stopping_) break;
    ++idle_;
    const auto woke = wake_.wait_until(lock, idleUntil);
    --idle_;
    if (wakeups_ > 0) --wakeups_;
    if (woke == std::cv_status::timeout && !runnableLocked()) break;
  }
  me.ended = true;
  if (--running_ == 0) ended_.notify_all();
}

void WorkerPool::drain() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return running_ == 0; });
  // Every worker has ended: joining returns at once and touches nothing of ours.
  for (Worker& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

size_t WorkerPool::threads() const {
  std::lock_guard lock(mu_);
  return running_;
}

}  // namespace web
