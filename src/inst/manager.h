#pragma once
// Every server the program knows, by name. Loaded from the instance roots at
// start-up; creations register new ones, deletion forgets them.
//
// Locks: the manager lock guards only the table and the reserved names; it
// is never held while an instance lock is taken or while files are touched.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "base/json.h"
#include "base/result.h"
#include "events/bus.h"
#include "inst/instance.h"
#include "inst/workers.h"

namespace inst {

// The waits of running servers. Tests shorten them.
struct RunTiming {
  std::chrono::milliseconds stopLimit{30'000};   // after "stop", the process is killed
  std::chrono::milliseconds stopCheck{500};      // how often the stop watchdog looks
  std::chrono::milliseconds crashDelays[3]{std::chrono::seconds(10), std::chrono::seconds(30),
                                           std::chrono::minutes(1)};
  std::chrono::seconds crashWindow{600};         // a run this long resets the crash count
  std::chrono::milliseconds shutdownCheck{300};  // how often ShutdownAll looks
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
  std::vector<std::shared_ptr<Instance>> List() const;
  // NotFound "实例不存在: <name>".
  Result<std::shared_ptr<Instance>> Get(const std::string& name) const;

  // Forgets a stopped instance; with `removeFiles` its directory goes too,
  // after the safety checks (which name the directory and keep the instance
  // when they fail). Once begun, the instance can no longer start. An
  // unknown name is NotFound, a refusal BadRequest.
  Result<void> Delete(const std::string& name, bool removeFiles);

  // xmxMb ≤ 0 leaves the memory as it is; an empty encoding leaves it; an
  // absent extraJvm leaves the options. Saves instance.json and rewrites the
  // run scripts. Refusals are BadRequest; an unknown name is NotFound.
  Result<void> UpdateSettings(const std::string& name, int xmxMb, int xmsMb, const std::string& consoleEncoding,
                              const std::optional<std::vector<std::string>>& extraJvm);

  // Launches the server; returns once the process runs ("starting"); the
  // ready line makes it "running". Refusals are BadRequest.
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
  // Creations in progress (see create.h): from the end of a creation's
  // checks until it ends, its name and the directory chosen for it are
  // reserved. A loaded name is "实例名已存在: %s", a reserved one
  // "「%s」正在创建中，请稍候" (BadRequest); false when `dir` went to another
  // creation meanwhile.
  Result<bool> reserveCreation(const std::string& name, const std::string& dir);
  bool directoryReserved(const std::string& dir) const;
  void releaseCreating(const std::string& name);
  bool Has(const std::string& name) const;
  // A newly created instance joins the table.
  void registerCreated(std::shared_ptr<Instance> instance);

  // The instance folder, or `sub` below it, in the file manager. `sub` may
  // not be absolute or lead out of the folder.
  Result<void> OpenDir(const std::string& name, const std::string& sub);

 private:
  void load();
  void loadDirectory(const std::string& dir);
  Result<void> checkRemovable(const Instance& instance) const;

  // The life of one run, on workers of their own.
  void readConsole(const std::shared_ptr<Instance>& instance, const std::shared_ptr<platform::Child>& proc,
                   uint64_t gen);
  // Decodes one output line and acts on it (players, readiness); the line is for the console.
  std::string onConsoleLine(Instance& instance, std::string_view bytes);
  void watchStop(std::stop_token stop, const std::shared_ptr<Instance>& instance,
                 const std::shared_ptr<platform::Child>& proc);
  void crashRestart(std::stop_token stop, const std::shared_ptr<Instance>& instance, uint64_t gen);

  app::ConfigStore& config_;
  events::Bus& bus_;
  const RunTiming timing_;
  // The manager lock; guards insts_ and creating_.
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Instance>> insts_;
  std::map<std::string, std::string> creating_;  // name → directory
  // Last: joined first, while everything they use still exists.
  Workers workers_;
};

// Writes instance.json into `dir`, atomically.
Result<void> saveInstance(const std::string& dir, const Settings& settings);

// What the interface shows for one instance; keys in a fixed order.
OrderedJson summarize(const Instance& instance);

}  // namespace inst
