#pragma once
// The process-wide quit request: room for exactly one pending request;
// further requests while one is pending are dropped. request() never blocks,
// so request handlers and signal watchers may call it at any time.
#include <condition_variable>
#include <mutex>

namespace app {

class QuitQueue {
 public:
  void request() {
    std::lock_guard lock(mu_);
    if (pending_) return;
    pending_ = true;
    cv_.notify_all();
  }

  // Blocks until a request arrives, then takes it.
  void wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return pending_; });
    pending_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool pending_ = false;  // guarded by mu_
};

}  // namespace app
