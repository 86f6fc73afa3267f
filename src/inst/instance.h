#pragma once
// One server known to the program: its settings, its directory, its console
// and what its process is doing. Shared by the manager and whoever works on
// it; every member is safe to use from any thread.
//
// Locks: the instance lock (settings and run state) may be held while the
// online lock is taken, never the other way round. Neither is held while
// the manager's lock is taken.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inst/settings.h"
#include "platform/file_version.h"
#include "platform/process.h"
#include "procutil/console.h"

namespace inst {

// What the process of an instance is doing; changed by starting and
// stopping, read by everyone.
struct RunState {
  std::string state;  // "starting", "running", "stopping", "stopped"; empty reads as "stopped"
  bool userStop = false;
  std::optional<std::chrono::system_clock::time_point> startedAt;
  int crashCount = 0;
  uint64_t runGen = 0;
  // Set while the instance is being deleted or forgotten: it never starts again.
  bool deleting = false;
  // Present exactly while a server process of this instance lives.
  std::shared_ptr<platform::Child> proc;
};

// The status word of a run state: an empty state reads "stopped".
std::string statusOf(const RunState& run);
// Whole seconds since the start while "running"; 0 otherwise.
int64_t uptimeOf(const RunState& run);

// What the instance list shows from server.properties.
struct PropsFacts {
  int port = 25565;     // the first server-port above 0
  int maxPlayers = 20;  // the first max-players, a whole number from 1
  std::string motd;     // the first motd, unescaped
};

struct MemSnapshot {
  int xmxMb = 0;
  int xmsMb = 0;
  std::string consoleEncoding;
};

class Instance {
 public:
  Instance(Settings settings, std::string dir);
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The name never changes while the object lives.
  const std::string& name() const { return name_; }
  const std::string& Dir() const { return dir_; }
  std::string PropsPath() const;
  procutil::Console& console() { return console_; }

  // Runs `f(Settings&, RunState&)` under the instance lock and returns its
  // result. `f` must not take the manager's lock or wait on the process.
  template <class F>
  decltype(auto) withLock(F&& f) {
    std::lock_guard lock(procMu_);
    return f(settings_, run_);
  }

  // Runs `f(const Settings&, const RunState&)` under the instance lock.
  template <class F>
  decltype(auto) read(F&& f) const {
    std::lock_guard lock(procMu_);
    return f(settings_, run_);
  }

  // Copies taken under the instance lock.
  Settings settings() const;
  std::string Status() const { return read([](const Settings&, const RunState& run) { return statusOf(run); }); }
  std::string consoleEnc() const;
  MemSnapshot memSnapshot() const;
  Policies PoliciesSnapshot() const;
  std::vector<std::string> ExtraJVMSnapshot() const;
  // Whole seconds since the start while "running"; 0 otherwise.
  int64_t UptimeSec() const { return read([](const Settings&, const RunState& run) { return uptimeOf(run); }); }

  // server.properties' facts, read again whenever the file has changed
  // (replaced, resized or modified); the defaults when it is missing or
  // unreadable.
  PropsFacts propsFacts() const;
  int Port() const { return propsFacts().port; }

  int OnlineCount() const;
  void addOnline(const std::string& player);
  void removeOnline(const std::string& player);
  void clearOnline();

 private:
  const std::string name_;
  const std::string dir_;
  procutil::Console console_;

  // The instance lock; guards settings_ and run_.
  mutable std::mutex procMu_;
  Settings settings_;
  RunState run_;

  // The online lock; guards online_.
  mutable std::mutex onlineMu_;
  std::set<std::string> online_;

  // Guards the facts of server.properties and the file state they came from.
  mutable std::mutex propsMu_;
  mutable bool propsRead_ = false;
  mutable std::optional<platform::FileVersion> propsVersion_;
  mutable PropsFacts propsFacts_;
};

}  // namespace inst
