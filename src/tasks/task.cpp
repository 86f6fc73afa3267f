/*
 * Keeps the record a worker updates and the web interface copies. Every mutator takes the task's
 * lock, and Snapshot copies all fields under it, so a poll sees one consistent state. Steps go
 * from pending to running to done or error through StartStep, Finish and Fail. LogFn and
 * ProgressFn hand out callbacks that hold a shared_ptr to the task. Manager numbers and keeps
 * tasks, and gives each worker a cancellable context that Finish or Fail cancels.
 */
#include "tasks/task.h"

#include <cstdarg>
#include <cstdio>

namespace tasks {

OrderedJson Snapshot::toJSON() const {
  OrderedJson j;
  j["id"] = id;
  j["title"] = title;
  j["steps"] = OrderedJson::array();
  // Steps are written as name and status only, in their given order.
  for (const auto& s : steps) j["steps"].push_back(OrderedJson{{"name", s.name}, {"status", s.status}});
  j["log"] = OrderedJson::array();
  for (const auto& line : log) j["log"].push_back(line);
  j["label"] = label;
  j["done"] = done;
  j["total"] = total;
  j["ended"] = ended;
  if (!error.empty()) j["error"] = error;
  if (!result.empty()) j["result"] = result;
  if (!warnings.empty()) {
    OrderedJson list = OrderedJson::array();
    for (const auto& w : warnings) {
      OrderedJson wj;
      wj["kind"] = w.kind;
      wj["title"] = w.title;
      if (!w.note.empty()) wj["note"] = w.note;
      if (!w.items.empty()) {
        wj["items"] = OrderedJson::array();
        for (const auto& item : w.items) {
          OrderedJson ij;
          ij["name"] = item.name;
          if (!item.url.empty()) ij["url"] = item.url;
          wj["items"].push_back(std::move(ij));
        }
      }
      list.push_back(std::move(wj));
    }
    j["warnings"] = std::move(list);
  }
  return j;
}

Task::Task(std::string id, std::string title, std::vector<std::string> steps, Context ctx)
    : id_(std::move(id)), title_(std::move(title)), ctx_(std::move(ctx)) {
  // Every step starts pending.
  for (auto& name : steps) steps_.push_back(Step{std::move(name), kPending});
}

void Task::StartStep(int i) {
  std::lock_guard lock(mu_);
  const int n = static_cast<int>(steps_.size());
  // Only running steps before i become done, so StartStep(3) after StartStep(1) leaves step 2
  // pending. An out-of-range i still finishes earlier running steps and clears the progress.
  for (int k = 0; k < i && k < n; ++k)
    if (steps_[k].status == kRunning) steps_[k].status = kDone;
  if (i >= 0 && i < n) steps_[i].status = kRunning;
  label_.clear();
  done_ = 0;
  total_ = 0;
}

void Task::Logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The measuring pass uses a copy because vsnprintf consumes a va_list. The second pass writes
  // n+1 bytes to fit the terminator, which the final resize cuts off.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  // A negative n (format error) or zero leaves the line empty, and it is still logged.
  if (n > 0) {
    line.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(line.data(), line.size(), format, args);
    line.resize(static_cast<size_t>(n));
  }
  va_end(args);
  Log(std::move(line));
}

void Task::Log(std::string line) {
  std::lock_guard lock(mu_);
  log_.push_back(std::move(line));
  while (log_.size() > kMaxLog) log_.pop_front();
}

std::function<void(const std::string&)> Task::LogFn() {
  // The callback owns a reference to the task, so the task outlives any component still holding
  // it; each call copies the line into Log.
  return [self = shared_from_this()](const std::string& line) { self->Log(line); };
}

void Task::AddWarning(std::string kind, std::string title, std::string note, std::vector<WarnItem> items) {
  std::lock_guard lock(mu_);
  warnings_.push_back(Warning{std::move(kind), std::move(title), std::move(note), std::move(items)});
}

dl::Progress Task::ProgressFn(std::string label) {
  // Each call overwrites label and counts, so the last download reporting wins until StartStep
  // clears them.
  return [self = shared_from_this(), label = std::move(label)](int64_t done, int64_t total) {
    std::lock_guard lock(self->mu_);
    self->label_ = label;
    self->done_ = done;
    self->total_ = total;
  };
}

void Task::Finish(std::string result) {
  std::lock_guard lock(mu_);
  for (auto& s : steps_)
    if (s.status == kRunning || s.status == kPending) s.status = kDone;
  ended_ = true;
  result_ = std::move(result);
  // Cancelling reaches the context Manager::New gave the worker, since both share one
  // cancellation.
  ctx_.cancel();
}

void Task::Fail(const Error& err) {
  std::lock_guard lock(mu_);
  for (auto& s : steps_)
    if (s.status == kRunning) s.status = kError;
  ended_ = true;
  err_ = err.message;
  log_.push_back("❌ " + err.message);  // after the trimming: a failed log may hold one line more
  ctx_.cancel();
}

tasks::Snapshot Task::Snapshot() const {
  std::lock_guard lock(mu_);
  tasks::Snapshot s;
  s.id = id_;
  s.title = title_;
  s.steps = steps_;
  // The deque is copied into the snapshot's vector, oldest line first.
  s.log.assign(log_.begin(), log_.end());
  s.label = label_;
  s.done = done_;
  s.total = total_;
  s.ended = ended_;
  s.error = err_;
  s.result = result_;
  s.warnings = warnings_;
  return s;
}

Manager::Created Manager::New(std::string title, std::vector<std::string> steps) {
  // The context is made before taking the lock, so the lock covers only the counter and the table.
  const Context ctx = Context::background().withCancel();
  std::lock_guard lock(mu_);
  // The counter starts at zero, so the first id is "t1". Ids are never reused, since tasks are
  // never removed from the table.
  std::string id = "t" + std::to_string(++seq_);
  // Plain new is used because the constructor is private to Manager, which make_shared cannot
  // reach.
  std::shared_ptr<Task> task(new Task(id, std::move(title), std::move(steps), ctx));
  m_[id] = task;
  return Created{std::move(task), ctx};
}

std::shared_ptr<Task> Manager::Get(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = m_.find(id);
  return it == m_.end() ? nullptr : it->second;
}

}  // namespace tasks
