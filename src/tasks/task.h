#pragma once
// Long-running work (creating an instance, importing a modpack) runs on a
// worker as a Task; the web interface polls its Snapshot until it has ended.
//
// Locks: the Manager's lock guards only its table and counter; a Task's lock
// guards its fields. Neither is ever held while the other is taken, and no
// callback runs under either.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/json.h"
#include "base/result.h"
#include "dl/fetch.h"

namespace tasks {

inline constexpr const char* kPending = "pending";
inline constexpr const char* kRunning = "running";
inline constexpr const char* kDone = "done";
inline constexpr const char* kError = "error";

struct Step {
  std::string name;
  std::string status;  // kPending, kRunning, kDone or kError
  bool operator==(const Step&) const = default;
};

struct WarnItem {
  std::string name;
  std::string url;  // may be empty
};

struct Warning {
  std::string kind;  // machine-readable category, e.g. "cf-unresolved"
  std::string title;
  std::string note;
  std::vector<WarnItem> items;
};

// A consistent copy of a task, in the form the web interface reads.
struct Snapshot {
  std::string id, title;
  std::vector<Step> steps;
  std::vector<std::string> log;
  std::string label;
  int64_t done = 0, total = 0;
  bool ended = false;
  std::string error, result;
  std::vector<Warning> warnings;

  // Keys in a fixed order; "error", "result" and "warnings" only when set.
  OrderedJson toJSON() const;
};

class Task : public std::enable_shared_from_this<Task> {
 public:
  static constexpr size_t kMaxLog = 400;

  const std::string& ID() const { return id_; }

  // Finishes the running steps before `i` (skipped ones stay pending),
  // starts step i when it exists, and clears the progress.
  void StartStep(int i);
  // One log line, printf-style; the log keeps the last kMaxLog lines.
  void Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Log(std::string line);
  // Log as a callback for other components; keeps the task alive.
  std::function<void(const std::string&)> LogFn();
  void AddWarning(std::string kind, std::string title, std::string note, std::vector<WarnItem> items);
  // A download progress callback that shows `label` with its counts.
  dl::Progress ProgressFn(std::string label);
  // The worker's last act: every unfinished step becomes done.
  void Finish(std::string result);
  // The worker's last act on failure: the running step shows the error and
  // the log ends with "❌ " and its text.
  void Fail(const Error& err);
  tasks::Snapshot Snapshot() const;

 private:
  friend class Manager;
  Task(std::string id, std::string title, std::vector<std::string> steps, Context ctx);

  const std::string id_;
  const std::string title_;
  mutable std::mutex mu_;
  // guarded by mu_:
  std::vector<Step> steps_;
  std::deque<std::string> log_;
  std::string label_;
  int64_t done_ = 0, total_ = 0;
  bool ended_ = false;
  std::string err_, result_;
  std::vector<Warning> warnings_;
  Context ctx_;  // cancelled when the task ends
};

class Manager {
 public:
  struct Created {
    std::shared_ptr<Task> task;
    Context ctx;  // the worker's context; ends when the task ends
  };

  // Ids are "t1", "t2", … in this run. Tasks are kept for the whole run.
  Created New(std::string title, std::vector<std::string> steps);
  // nullptr for an unknown id.
  std::shared_ptr<Task> Get(const std::string& id) const;

 private:
  mutable std::mutex mu_;
  // guarded by mu_:
  uint64_t seq_ = 0;
  std::map<std::string, std::shared_ptr<Task>> m_;
};

}  // namespace tasks
