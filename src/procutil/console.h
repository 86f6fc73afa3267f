#pragma once
// The recent output of one child (a server or a tunnel) with live
// subscribers. The buffer keeps the last 3000 lines; each subscriber gets a
// queue of 256 lines that Append fills without ever waiting: a subscriber
// that does not keep up loses lines, nobody else does.
//
// Locks: the console's lock is taken alone by its callers. Inside Append it
// is held while each queue's own lock is taken briefly; a queue's lock is
// never held while anything else is taken.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace procutil {

class LineQueue {
 public:
  static constexpr size_t kCapacity = 256;

  // Adds `line` unless the queue is full; never waits.
  bool offer(const std::string& line);
  // The oldest line, waiting up to `limit` for one.
  std::optional<std::string> pop(std::chrono::milliseconds limit);
  std::optional<std::string> tryPop();
  // Lines lost because the queue was full.
  uint64_t dropped() const;

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  // guarded by mu_:
  std::deque<std::string> lines_;
  uint64_t dropped_ = 0;
  int waiting_ = 0;  // readers blocked in pop(); offer() wakes only those
};

class Console {
 public:
  static constexpr size_t kMaxLines = 3000;

  struct Subscription {
    std::vector<std::string> backlog;  // the buffer at the moment of subscribing
    std::shared_ptr<LineQueue> queue;  // every line appended afterwards (room permitting)
    std::function<void()> unsubscribe;  // harmless twice, and after the console is gone
  };

  Console();
  // One line; drops the oldest beyond kMaxLines. Never waits for subscribers.
  void Append(std::string line);
  // Backlog and queue are taken together, so each line reaches the
  // subscriber exactly once: in the backlog or in the queue.
  Subscription Subscribe();
  std::vector<std::string> Lines() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace procutil
