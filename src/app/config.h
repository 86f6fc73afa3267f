#pragma once
// The data directory and the one process-wide configuration record.
//
// Every reader gets a copy. The configuration lock is taken alone: never call
// GetConfig, UpdateConfig or RememberRoot from inside an UpdateConfig mutator.
#include <functional>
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
  int backupKeep = 0;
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

// Directories, fixed by Init.
std::string BaseDir();
std::string RuntimesDir();
std::string CacheDir();
std::string DefaultServersDir();
std::string DefaultBackupsDir();

// Chooses the data directory, creates runtimes, cache, servers and backups,
// loads config.json.
Result<void> Init();
// The same with an explicit data directory.
Result<void> InitAt(const std::string& baseDir);

Config GetConfig();
using ConfigMutator = std::function<Result<void>(Config&)>;
// Runs `mutate` on a copy under the lock; on success normalises "source",
// makes the copy current and saves it. A failed save is logged, not answered.
Result<Config> UpdateConfig(const ConfigMutator& mutate);

std::string ServersRoot();
std::string BackupsRoot();
std::vector<std::string> InstanceRoots();
void RememberRoot(const std::string& dir);

// Physical memory in MiB; 8192 and 0 when the system cannot tell.
long long TotalRAMMB();
long long AvailRAMMB();

}  // namespace app
