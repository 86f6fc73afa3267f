/*
 * Starts a detached thread per connection and counts live ones, so shutdown can wait until all
 * have ended.
 */
#include "web/connection_threads.h"

#include <thread>

namespace web {

void ThreadPerConnection::enqueue(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    // Counted before the thread exists, so a shutdown racing this call still waits for it.
    ++active_;
  }
  std::thread([this, fn = std::move(fn)] {
    fn();
    std::lock_guard lock(mu_);
    if (--active_ == 0) idle_.notify_all();
  }).detach();
}

void ThreadPerConnection::shutdown() {
  std::unique_lock lock(mu_);
  idle_.wait(lock, [this] { return active_ == 0; });
}

}  // namespace web
