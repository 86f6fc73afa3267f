#pragma once
// Threads for handlers and streams. A handler may block for a minute and a
// stream for days, so a task never waits for a busy worker: an idle worker
// takes it, or a new one starts. The number of tasks at once is bounded by
// the caller (one per connection). Idle workers end after a while; the pool
// joins each one that has ended on the next submit, and all of them in
// drain().
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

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
  // Waits until every task has finished and every worker has been joined.
  // Later submits are refused.
  void drain();

 private:
  struct Worker {
    bool ended = false;  // guarded by mu_: the thread touches nothing of ours any more
    std::jthread thread;
  };

  void work(Worker& me);
  // Takes the workers that have ended out of workers_, for joining after
  // mu_ is released; mu_ must be held.
  std::list<Worker> takeEnded();

  const std::chrono::seconds idleLifetime_;
  // Guards queue_, idle_, running_, stopping_ and workers_ (each Worker's
  // ended flag; its thread is set once, under mu_, before the thread can
  // look at it).
  std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;
  size_t running_ = 0;  // workers that have not ended
  bool stopping_ = false;
  // Every worker not yet joined; list nodes stay put, so a worker keeps
  // its own entry by reference.
  std::list<Worker> workers_;
};

}  // namespace web
