#pragma once
// Changing the configuration from the settings page: every key optional, an
// absent key leaves its setting alone.
#include <functional>
#include <optional>
#include <string>

#include "app/config.h"
#include "base/json.h"
#include "base/result.h"

namespace app {

struct ConfigPatch {
  std::optional<std::string> source;
  std::optional<std::string> cfApiKey;
  std::optional<std::string> webhookUrl;
  std::optional<std::string> updateRepo;
  std::optional<bool> checkUpdateOnStart;
  std::optional<std::string> serversDir;
  std::optional<std::string> backupsDir;
  std::optional<long long> backupKeep;
  std::optional<bool> onboarded;
  std::optional<bool> tosAccepted;
  std::optional<bool> minimizeToTray;
  std::optional<bool> autoStart;  // not part of the configuration
  std::optional<bool> listenLan;
  std::optional<std::string> lanPassword;  // "" keeps the stored hash; else at least 6 characters and at most 72 bytes
};

// A value of the wrong type is an error; null counts as absent.
Result<ConfigPatch> DecodeConfigPatch(const Json& body);

// The start-at-log-on registration, which lives outside config.json.
struct AutostartSwitch {
  std::function<bool()> enabled;
  std::function<Result<void>(bool on)> set;
};

// Validates, creates the chosen directories, hashes a new password and
// stores everything in one update, switching start at log-on with it: either
// both change or neither does. Refusals are BadRequest errors; a failed
// switch is an Internal one.
Result<Config> ApplyConfigPatch(ConfigStore& store, const ConfigPatch& patch, const AutostartSwitch& autostart);

// Where servers and backups go and where updates come from decide which
// folders the program writes and which program it runs next, so only
// someone at this machine changes them: true when `p` names a value of one
// of them that differs from `current` (sending the value it has is no change).
bool ChangesLocalOnlySettings(const Config& current, const ConfigPatch& p);

// The configuration as the interface sees it: config.json's form without
// the password hash.
OrderedJson PublicConfigJSON(Config cfg);

}  // namespace app
