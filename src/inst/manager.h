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
#include "inst/instance.h"

namespace inst {

class Manager {
 public:
  // Loads every instance found under config.InstanceRoots(); never fails.
  // Directories that are not instances are skipped; damaged ones, invalid
  // names and name conflicts are logged and skipped.
  explicit Manager(app::ConfigStore& config);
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

 private:
  void load();
  void loadDirectory(const std::string& dir);
  Result<void> checkRemovable(const Instance& instance) const;

  app::ConfigStore& config_;
  // The manager lock; guards insts_.
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<Instance>> insts_;
};

// Writes instance.json into `dir`, atomically.
Result<void> saveInstance(const std::string& dir, const Settings& settings);

// What the interface shows for one instance; keys in a fixed order.
OrderedJson summarize(const Instance& instance);

}  // namespace inst
