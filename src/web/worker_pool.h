#pragma once
// Threads for handlers and streams. A handler may block for a minute and a
// stream for days, so a task never waits for a busy worker: an idle worker
// takes it, or a new one starts. The number of tasks at once is bounded by
// the caller (one per connection). Idle workers end after a while.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace web {

class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::seconds idleLifetime = std::chrono::seconds(30));
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False when no worker was free and no thread could be started: the task
  // is dropped and the caller refuses the work it stood for.
  bool submit(std::function<void()> task);
  // Waits until every task has finished and every worker has ended.
  void drain();

 private:
  void work();

  const std::chrono::seconds idleLifetime_;
  // Guards queue_, idle_, threads_ and stopping_.
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;
  size_t threads_ = 0;
  bool stopping_ = false;
};

}  // namespace web
