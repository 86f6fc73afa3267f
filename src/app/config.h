#pragma once
// The data directory and the configuration record kept in it.
//
// One ConfigStore per data directory. Every reader gets a copy. The
// configuration lock is taken alone: never call back into the store from
// inside an UpdateConfig mutator.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace app {

struct Config {
  std::string source = "auto";  // "auto", "mirror" or "official"
  std::string cfApiKey;
  std::string webhookUrl;
  std::string updateRepo;
  bool checkUpdateOnStart = false;
  bool listenLan = false;
  std::string accessPasswordHash;  // bcrypt, or a legacy lowercase SHA-256 hex
  bool minimizeToTray = false;
  std::string serversDir;
  std::string backupsDir;
  std::vector<std::string> roots;
  int64_t backupKeep = 0;
  bool onboarded = false;
  bool tosAccepted = false;

  bool operator==(const Config&) const = default;
};

inline constexpr const char* kDefaultUpdateRepo = "kestrelix/kestrelix";

// The built-in defaults, as used when config.json is absent or unreadable.
Config DefaultConfig();

// config.json: the keys in their fixed order, empty values left out except
// "source", two-space indentation, no trailing line break.
std::string EncodeConfig(const Config& cfg);
// The same object, before it becomes text.
OrderedJson ConfigToJSON(const Config& cfg);
// Fails on malformed JSON or a value of the wrong type.
Result<Config> DecodeConfig(const std::string& text);

// The data directory: beside the executable, or the working directory when
// the executable sits in the temporary directory or in a build tree of ours.
std::string ChooseBaseDir();

class ConfigStore {
 public:
  // Makes runtimes, cache, servers and backups in `baseDir` (0755 for the
  // ones it creates; existing ones keep their mode) and loads config.json.
  // A config.json that cannot be decoded is copied to
  // config.json.bad-<time> before anything can overwrite it.
  static Result<std::unique_ptr<ConfigStore>> Init(const std::string& baseDir);

  const std::string& BaseDir() const { return base_; }
  const std::string& RuntimesDir() const { return runtimes_; }
  const std::string& CacheDir() const { return cache_; }
  const std::string& DefaultServersDir() const { return servers_; }
  const std::string& DefaultBackupsDir() const { return backups_; }

  Config GetConfig() const;
  using Mutator = std::function<Result<void>(Config&)>;
  // Runs `mutate` on a copy under the lock; on success normalises "source",
  // makes the copy current and saves it. A failed save is logged, not
  // answered: the running program keeps the new settings.
  Result<Config> UpdateConfig(const Mutator& mutate);

  std::string ServersRoot() const;
  std::string BackupsRoot() const;
  // The default servers directory, the chosen one and the remembered roots,
  // cleaned, each once, in that order.
  std::vector<std::string> InstanceRoots() const;
  // Remembers a directory that holds instances outside the known roots.
  void RememberRoot(const std::string& dir);

 private:
  explicit ConfigStore(const std::string& baseDir);
  void load();
  std::string configPath() const;
  void saveLocked() const;  // with mu_ held exclusively, so saves never interleave

  const std::string base_, runtimes_, cache_, servers_, backups_;
  mutable std::shared_mutex mu_;
  Config current_;  // guarded by mu_
};

// Physical memory in MiB; 8192 and 0 when the system cannot tell.
long long TotalRAMMB();
long long AvailRAMMB();

}  // namespace app
