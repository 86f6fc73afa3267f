#include "web/worker_pool.h"

#include <system_error>

namespace web {

WorkerPool::WorkerPool(std::chrono::seconds idleLifetime) : idleLifetime_(idleLifetime) {}

WorkerPool::~WorkerPool() { drain(); }

bool WorkerPool::submit(std::function<void()> task) {
  std::list<Worker> ended;  // joined on return, after mu_ is released
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  ended = takeEnded();
  queue_.push_back(std::move(task));
  if (queue_.size() <= idle_) {
    wake_.notify_one();
    return true;
  }
  Worker& worker = workers_.emplace_back();
  try {
    // The thread touches its entry only under mu_, held here until its handle is stored.
    worker.thread = std::jthread([this, &worker] { work(worker); });
  } catch (const std::system_error&) {
    workers_.pop_back();
    queue_.pop_back();
    return false;
  }
  ++running_;
  return true;
}

void WorkerPool::work(Worker& me) {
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
  me.ended = true;
  if (--running_ == 0) ended_.notify_all();
}

std::list<WorkerPool::Worker> WorkerPool::takeEnded() {
  std::list<Worker> ended;
  for (auto it = workers_.begin(); it != workers_.end();) {
    auto next = std::next(it);
    if (it->ended) ended.splice(ended.end(), workers_, it);
    it = next;
  }
  return ended;
}

void WorkerPool::drain() {
  std::list<Worker> all;  // joined on return, after mu_ is released
  std::unique_lock lock(mu_);
  stopping_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return running_ == 0; });
  all.splice(all.end(), workers_);
}

}  // namespace web
