#pragma once
// The background work of the instances (console readers, stop watchdogs,
// crash restarts): each job on a thread of its own, all of them asked to
// stop and joined when the owner goes.
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace inst {

class Workers {
 public:
  Workers() = default;
  // Asks every job to stop and waits for all of them.
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Runs `job` on a new thread; the token says when to give up waiting.
  void spawn(std::function<void(std::stop_token)> job);

  // Waits up to `d`; false when a stop was asked for meanwhile.
  static bool sleepFor(std::stop_token stop, std::chrono::milliseconds d);

 private:
  struct Job {
    std::jthread thread;
    bool done = false;
  };
  // Guards jobs_: finished ones are joined whenever a new one starts.
  std::mutex mu_;
  std::list<Job> jobs_;
};

}  // namespace inst
