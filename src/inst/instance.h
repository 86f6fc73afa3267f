#pragma once
// One server known to the program: its settings, its directory, its console
// and what its process is doing. Only the manager works on it; everyone
// else sees an InstanceView (instance_view.h).
//
// Lock order: a lock may be held while a later one is taken, never the
// other way round, and each is held only for short, known steps (no
// process start, no waiting, no events; file work only under the first):
//   file writes (filesMu_) → instance (mu_) → props (propsMu_)
//   → console (inside procutil::Console) → online (onlineMu_)
// The manager's own lock is never held while any of them is taken.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "inst/instance_view.h"
#include "inst/settings.h"
#include "inst/usage.h"
#include "platform/file_version.h"
#include "platform/process.h"
#include "procutil/console.h"

namespace inst {

class Manager;

class Instance {
 public:
  Instance(Settings settings, std::string dir);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Neither changes while the object lives.
  const std::string& Name() const { return name_; }
  const std::string& Dir() const { return dir_; }
  std::string PropsPath() const;
  procutil::Console& Console() { return console_; }

  // Everything the interface shows, copied at one moment.
  InstanceView View() const;
  // The settings as last saved, with what the list shows of them.
  std::shared_ptr<const SettingsFacts> Facts() const;
  // server.properties' facts. The file is looked at again at most once a
  // second (the list asks often), and at once after an edit through the
  // manager; the defaults when it is missing or unreadable.
  std::shared_ptr<const PropsFacts> Props() const;
  int OnlineCount() const;
  // Sorted by name.
  std::vector<std::string> OnlinePlayers() const;

 private:
  friend class Manager;

  // What the process is doing; guarded by the instance lock.
  struct RunState {
    RunStatus status = RunStatus::Stopped;
    bool userStop = false;
    std::optional<std::chrono::system_clock::time_point> startedAt;
    int crashCount = 0;
    // Counts starts: delayed work of an earlier run recognises that it is over.
    uint64_t runGen = 0;
    // Set while the instance is being deleted or forgotten: it never starts again.
    bool deleting = false;
    // When the automatic restart after a crash is due, and the run it
    // follows; empty when none is pending. Its worker clears it when it ends.
    std::optional<std::chrono::system_clock::time_point> restartAt;
    uint64_t restartGen = 0;
    // Present exactly while a server process of this instance lives.
    std::shared_ptr<platform::Child> proc;
  };

  // Runs `f(RunState&)` under the instance lock and wakes whoever waits
  // for a change of the run.
  template <class F>
  decltype(auto) changeRun(F&& f) {
    struct Notify {
      std::condition_variable_any& cv;
      ~Notify() { cv.notify_all(); }
    } notify{runChanged_};
    std::lock_guard lock(mu_);
    return f(run_);
  }
  template <class F>
  decltype(auto) readRun(F&& f) const {
    std::lock_guard lock(mu_);
    return f(static_cast<const RunState&>(run_));
  }
  // Waits until `done(run)` holds, `stop` is asked for or `deadline`
  // passes, without holding the lock meanwhile; whether `done` held.
  template <class Done>
  bool awaitRun(std::stop_token stop, std::chrono::steady_clock::time_point deadline, Done done) const {
    std::unique_lock lock(mu_);
    return runChanged_.wait_until(lock, stop, deadline, [&] { return done(static_cast<const RunState&>(run_)); });
  }
  void setFacts(std::shared_ptr<const SettingsFacts> facts);
  void forgetProps();

  void addOnline(const std::string& player);
  void removeOnline(const std::string& player);
  void clearOnline();

  const std::string name_;
  const std::string dir_;
  procutil::Console console_;

  // The file-writes lock: one writer at a time of instance.json, the run
  // scripts and server.properties.
  mutable std::mutex filesMu_;

  // The instance lock; guards facts_ and run_.
  mutable std::mutex mu_;
  mutable std::condition_variable_any runChanged_;
  std::shared_ptr<const SettingsFacts> facts_;
  RunState run_;

  // The props lock; guards the facts of server.properties and the file
  // state and time they were read at.
  mutable std::mutex propsMu_;
  mutable std::shared_ptr<const PropsFacts> props_;
  mutable std::optional<platform::FileVersion> propsVersion_;
  mutable std::chrono::steady_clock::time_point propsCheckedAt_;

  // The online lock; guards online_.
  mutable std::mutex onlineMu_;
  std::set<std::string> online_;

  // What the process uses, sampled by the manager; its lock is taken alone.
  UsageHistory usage_;
};

}  // namespace inst
