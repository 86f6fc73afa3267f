/*
 * Runs each job on its own jthread, listed under mu_. A finishing job marks its entry done under
 * the lock, and the next spawn moves done entries out so they are joined once the lock is
 * released.
 */
#include "inst/workers.h"

namespace inst {

Workers::~Workers() {
  std::list<Job> jobs;
  {
    std::lock_guard lock(mu_);
    // The list is taken out under the lock so that the joins happen without it, because a job
    // still running needs mu_ to mark itself done.
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) job.thread.request_stop();
  jobs.clear();  // joins
}

void Workers::spawn(std::function<void(std::stop_token)> job) {
  std::list<Job> finished;
  std::lock_guard lock(mu_);
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    auto next = std::next(it);
    if (it->done) finished.splice(finished.end(), jobs_, it);
    it = next;
  }
  Job& slot = jobs_.emplace_back();
  slot.thread = std::jthread([this, &slot, job = std::move(job)](std::stop_token stop) {
    job(stop);
    std::lock_guard lock(mu_);
    slot.done = true;
  });
  // `lock` is released before `finished` joins: those threads are past
  // their last use of it.
}

bool Workers::sleepFor(std::stop_token stop, std::chrono::milliseconds d) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace inst

