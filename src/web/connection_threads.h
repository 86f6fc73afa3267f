#pragma once
// A worker pool for the HTTP library that gives every connection a thread of
// its own, so long-lived answers (console streams, held fixture responses)
// never make another request wait for a free worker.
#include <httplib.h>

#include <condition_variable>
#include <mutex>

namespace web {

class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override;
  // Waits until every connection has finished.
  void shutdown() override;

 private:
  std::mutex mu_;
  std::condition_variable idle_;
  int active_ = 0;  // guarded by mu_
};

}  // namespace web
