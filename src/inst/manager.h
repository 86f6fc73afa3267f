#pragma once
// Every server the program knows, by name, and the one way to reach them:
// callers name an instance and get values back (InstanceView), never the
// live object. Loaded from the instance roots at start-up; creations
// register new ones, deletion forgets them.
//
// Errors carry their kind: NotFound for an unknown instance, Conflict for
// an operation the instance's state does not allow, BadRequest for bad
// input, Internal for a local failure.
//
// Locks: the manager lock guards only the table and the reserved names; it
// is never held while an instance lock is taken or while files are touched.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/config.h"
#include "base/result.h"
#include "events/bus.h"
#include "inst/instance_view.h"
#include "inst/props.h"
#include "inst/settings.h"
#include "inst/usage.h"
#include "inst/workers.h"
#include "platform/process.h"
#include "procutil/console.h"

namespace inst {

class Instance;

// The waits of running servers. Tests shorten them.
struct RunTiming {
  std::chrono::milliseconds stopLimit{30'000};  // after "stop", the process is killed
  std::chrono::milliseconds crashDelays[3]{std::chrono::seconds(10), std::chrono::seconds(30),
                                           std::chrono::minutes(1)};
  std::chrono::seconds crashWindow{600};  // a run this long resets the crash count
  // A server that has stopped reading its console gets no further command;
  // the caller learns so instead of waiting with it.
  std::chrono::milliseconds inputLimit{5'000};
  // How often what running servers use is read.
  std::chrono::milliseconds sampleEvery{2'000};
};

// server.properties as the interface edits it.
struct InstanceProperties {
  std::vector<KV> pairs;  // every key-value line, in file order
  RunStatus status = RunStatus::Stopped;
};

class Manager {
 public:
  // Loads every instance found under config.InstanceRoots(); never fails.
  // Directories that are not instances are skipped; damaged ones, invalid
  // names and name conflicts are logged and skipped. Server events go to `bus`.
  Manager(app::ConfigStore& config, events::Bus& bus, RunTiming timing = {});
  // Servers still running are killed; background work is joined.
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Newest createdAt first.
  std::vector<InstanceView> List() const;
  // NotFound "实例不存在: <name>".
  Result<InstanceView> Get(const std::string& name) const;
  bool Has(const std::string& name) const;

  // The live console, kept alive by the pointer.
  Result<std::shared_ptr<procutil::Console>> Console(const std::string& name) const;

  // Forgets a stopped instance; with `removeFiles` its directory goes too,
  // after the safety checks (which name the directory and keep the instance
  // when they fail). Once begun, the instance can no longer start.
  Result<void> Delete(const std::string& name, bool removeFiles);

  // xmxMb ≤ 0 leaves the memory as it is; an empty encoding leaves it; an
  // absent extraJvm leaves the options. Saves instance.json and rewrites the
  // run scripts; a failed save keeps the new values in memory.
  Result<void> UpdateSettings(const std::string& name, int xmxMb, int xmsMb, const std::string& consoleEncoding,
                              const std::optional<std::vector<std::string>>& extraJvm);

  // server.properties, read now. A missing file has no pairs.
  Result<InstanceProperties> Properties(const std::string& name) const;
  // Sets each pair's value (see editProps in props.h) and saves the file.
  Result<void> EditProperties(const std::string& name, const std::vector<KV>& pairs);

  // Launches the server; returns once the process runs ("starting"); the
  // ready line makes it "running".
  Result<void> Start(const std::string& name);
  // Sends "stop"; a watchdog kills the process if it has not ended in time.
  Result<void> Stop(const std::string& name);
  // Ends the process at once; the state follows when it has gone.
  Result<void> Kill(const std::string& name);
  // One console command; blanks only do nothing.
  Result<void> Command(const std::string& name, const std::string& text);
  // Stops every server that runs and waits until all have stopped or
  // `timeout` has passed.
  void ShutdownAll(std::chrono::milliseconds timeout);

  // CPU, memory and online players of one instance (see usage.h).
  Result<InstanceUsage> Usage(const std::string& name) const;
  // The latest sample of every instance whose process runs, by name.
  std::vector<std::pair<std::string, UsageSample>> UsageNow() const;

  // The instance folder, or `sub` below it, in the file manager. `sub` may
  // not be absolute or lead out of the folder.
  Result<void> OpenDir(const std::string& name, const std::string& sub);

  // Creations in progress (see create.h): from the end of a creation's
  // checks until it ends, its name and the directory chosen for it are
  // reserved. A loaded name is "实例名已存在: %s", a reserved one
  // "「%s」正在创建中，请稍候" (Conflict); false when `dir` went to another
  // creation meanwhile.
  Result<bool> reserveCreation(const std::string& name, const std::string& dir);
  bool directoryReserved(const std::string& dir) const;
  void releaseCreating(const std::string& name);
  // A newly created instance joins the table.
  void registerCreated(Settings settings, const std::string& dir);

 private:
  Result<std::shared_ptr<Instance>> find(const std::string& name) const;
  std::vector<std::shared_ptr<Instance>> all() const;
  void load();
  void loadDirectory(const std::string& dir);
  Result<void> removeDirectory(const Instance& instance) const;

  // A start in two steps around the launch, which runs without the
  // instance lock: the state is reserved first, then committed or rolled back.
  Result<std::shared_ptr<platform::Child>> launch(Instance& instance, const Settings& settings);

  // The life of one run, on workers of their own.
  void readConsole(const std::shared_ptr<Instance>& instance, const std::shared_ptr<platform::Child>& proc);
  // Decodes one output line and acts on it (players, readiness); the line is for the console.
  std::string onConsoleLine(Instance& instance, const std::string& encoding, std::string_view bytes);
  void watchStop(std::stop_token stop, const std::shared_ptr<Instance>& instance,
                 const std::shared_ptr<platform::Child>& proc);
  void crashRestart(std::stop_token stop, const std::shared_ptr<Instance>& instance, uint64_t gen);
  // The sampler's loop: every timing_.sampleEvery, one reading of all running servers.
  void sampleUsage(std::stop_token stop);

  app::ConfigStore& config_;
  events::Bus& bus_;
  const RunTiming timing_;
  // The manager lock; guards insts_ and creating_.
  mutable std::mutex mu_;
  // Both keyed by nameKey(name): names that differ only in letter case or
  // normalisation are one name.
  std::map<std::string, std::shared_ptr<Instance>> insts_;
  std::map<std::string, std::string> creating_;  // → directory
  // Last: joined first, while everything they use still exists.
  Workers workers_;
  std::jthread sampler_;
};

// Writes instance.json into `dir`, atomically.
Result<void> saveInstance(const std::string& dir, const Settings& settings);

// The instance list as JSON text: an array of appendSummaryJSON objects.
std::string summaryListJSON(const std::vector<InstanceView>& views);

}  // namespace inst
