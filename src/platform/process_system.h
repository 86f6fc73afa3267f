#pragma once
// For the implementations of process.h only.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/process.h"

namespace platform {

// A destroyed Child leaves the job before it is killed and reaped, so
// killJob never reaches a dead one.
void leaveJob(Child& child);

// What every system's Child shares: how the child ended, as its waiter
// thread records it, and the threads that watch for that end.
struct ChildWatch {
  // Also held while the system reaps the child, so that a kill under it
  // never reaches a process that has taken over the child's id.
  mutable std::mutex mu;
  std::condition_variable cv;
  bool exited = false;    // guarded by mu
  bool timedOut = false;  // guarded by mu
  ExitStatus status;      // guarded by mu

  std::thread waiter;  // waits for the end, then calls finish
  std::thread timer;   // only with a time limit

  // Records how the child ended and wakes every waiter; mu must be held.
  void finish(ExitStatus ended);
  ExitStatus wait();
  std::optional<ExitStatus> waitFor(std::chrono::milliseconds limit);
  bool hasExited() const;
  // Starts the timer: once `limit` has passed with the child still running,
  // it is marked as timed out and `kill` runs under mu.
  void limitTime(std::chrono::milliseconds limit, std::function<void()> kill);
  // Waits for both threads; the child must have been killed.
  void join();
};

}  // namespace platform
