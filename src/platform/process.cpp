/*
 * Implements the shared waiting logic for children, a blocking run helper and a process-wide job
 * registry. ChildWatch lets any number of threads wait on one condition variable until the waiter
 * thread calls finish. An optional timer thread kills the child once the limit passes. The job is
 * a mutex-guarded set of children that killJob kills together.
 */
#include "platform/process.h"

#include <mutex>
#include <set>

#include "platform/process_system.h"

namespace platform {
namespace {

// Lock order: the job's lock may be held while a child's lock is taken,
// never the reverse.
struct Job {
  std::mutex mu;
  bool made = false;         // guarded by mu
  std::set<Child*> members;  // guarded by mu; a child leaves when destroyed
};

Job& job() {
  static Job* j = new Job();  // never destroyed: exitProcess may run during static destruction
  return *j;
}

}  // namespace

void ChildWatch::finish(ExitStatus ended) {
  status = ended;
  // The ended status from the system knows nothing of the time limit, so the timer's flag is
  // copied into it here.
  status.timedOut = timedOut;
  exited = true;
  cv.notify_all();
}

ExitStatus ChildWatch::wait() {
  std::unique_lock lock(mu);
  cv.wait(lock, [this] { return exited; });
  return status;
}

std::optional<ExitStatus> ChildWatch::waitFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu);
  if (!cv.wait_for(lock, limit, [this] { return exited; })) return std::nullopt;
  return status;
}

bool ChildWatch::hasExited() const {
  std::lock_guard lock(mu);
  return exited;
}

void ChildWatch::limitTime(std::chrono::milliseconds limit, std::function<void()> kill) {
  timer = std::thread([this, limit, kill = std::move(kill)] {
    std::unique_lock lock(mu);
    // If the child exits first, this returns without killing; otherwise mu stays locked while
    // timedOut is set and kill runs.
    if (cv.wait_for(lock, limit, [this] { return exited; })) return;
    timedOut = true;
    kill();
  });
}

void ChildWatch::join() {
  if (waiter.joinable()) waiter.join();
  if (timer.joinable()) timer.join();
}

Result<RunResult> run(const SpawnSpec& spec) {
  auto child = spawn(spec);
  if (!child) return child.error();
  (*child)->closeInput();
  RunResult result;
  char buf[16384];
  for (;;) {
    auto n = (*child)->readOutput(buf, sizeof buf);
    if (!n || *n == 0) break;
    result.output.append(buf, *n);
  }
  result.status = (*child)->wait();
  return result;
}

void initJob() {
  std::lock_guard lock(job().mu);
  job().made = true;
}

void assignToJob(Child& child) {
  std::lock_guard lock(job().mu);
  // Before initJob this does nothing, so children spawned earlier are never reached by killJob.
  if (job().made) job().members.insert(&child);
}

void leaveJob(Child& child) {
  std::lock_guard lock(job().mu);
  job().members.erase(&child);
}

void killJob() {
  std::lock_guard lock(job().mu);
  for (Child* c : job().members) c->kill();
}

}  // namespace platform
