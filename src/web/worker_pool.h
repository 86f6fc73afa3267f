#pragma once
// Threads for handlers. Most handlers answer from what the program holds;
// some wait on something outside it (an outside service, a desktop dialog,
// a scan of the disks), for up to a minute. The pool has at most
// maxWorkers threads, started as tasks need them and ended after a while
// idle. Tasks that may block hold at most all but quickReserve of them, so
// however many wait, a quick task still finds a worker. A task that no
// worker may take yet waits in its queue, in the order submitted; quick
// ones are taken first. Streams hold no worker: they run on the server's
// I/O threads.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "web/http.h"

namespace web {

class WorkerPool {
 public:
  struct Limits {
    size_t maxWorkers = 32;
    size_t quickReserve = 8;  // kept below maxWorkers
    std::chrono::seconds idleLifetime{30};
  };

  explicit WorkerPool(Limits limits);
  WorkerPool() : WorkerPool(Limits{}) {}
  explicit WorkerPool(std::chrono::seconds idleLifetime) : WorkerPool(Limits{.idleLifetime = idleLifetime}) {}
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `task` on a worker, at once or when one may take it. False only
  // when the pool is draining, or when it has no thread and cannot start
  // one: the task is dropped and the caller refuses the work it stood for.
  bool submit(std::function<void()> task, Pace pace = Pace::Quick);
  // Runs every task submitted, then ends and joins every worker. Later
  // submits are refused.
  void drain();
  // Worker threads alive now.
  size_t threads() const;

 private:
  struct Task {
    std::function<void()> run;
    Pace pace = Pace::Quick;
  };
  // One thread's place; a worker touches only its own, and last of all
  // sets `ended` (under mu_), after which joining it waits for nothing.
  struct Worker {
    std::jthread thread;
    bool ended = false;
  };

  void work(Worker& me);
  // mu_ must be held for these.
  bool runnableLocked() const;
  std::optional<Task> takeLocked();
  // Sees that some worker will come for a runnable task: wakes an idle one,
  // or starts one while under the cap. False when neither could be done.
  bool offerLocked();
  bool startLocked();

  const Limits limits_;
  // Guards everything below but the threads themselves, which are started
  // and joined under it.
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<Task> quick_;
  std::deque<Task> mayBlock_;
  size_t blocked_ = 0;   // workers running a task that may block
  size_t running_ = 0;   // workers not ended
  size_t idle_ = 0;      // workers waiting for a task
  size_t wakeups_ = 0;   // notifications sent that no idle worker has taken up yet
  bool stopping_ = false;
  std::vector<Worker> workers_;  // maxWorkers places, never moved
};

}  // namespace web
