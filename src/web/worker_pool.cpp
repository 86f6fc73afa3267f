#include "web/worker_pool.h"

#include <system_error>
#include <thread>

namespace web {

WorkerPool::WorkerPool(std::chrono::seconds idleLifetime) : idleLifetime_(idleLifetime) {}

WorkerPool::~WorkerPool() { drain(); }

bool WorkerPool::submit(std::function<void()> task) {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  if (queue_.size() <= idle_) {
    wake_.notify_one();
    return true;
  }
  try {
    // Detached: a worker leaves only after its last touch of the pool,
    // under mu_, which drain() waits on.
    std::thread([this] { work(); }).detach();
    ++threads_;
    return true;
  } catch (const std::system_error&) {
    queue_.pop_back();
    return false;
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    const bool woken = wake_.wait_for(lock, idleLifetime_, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (!woken || queue_.empty()) break;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
  }
  if (--threads_ == 0) ended_.notify_all();
}

void WorkerPool::drain() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

}  // namespace web
