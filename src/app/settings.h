#pragma once
// Changing the configuration from the settings page: every key optional, an
// absent key leaves its setting alone.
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
  std::optional<std::string> lanPassword;  // "" keeps the stored hash
};

// A value of the wrong type is an error; null counts as absent.
Result<ConfigPatch> DecodeConfigPatch(const Json& body);

// Validates, creates the chosen directories, hashes a new password and
// stores everything in one update. On error nothing is stored.
Result<Config> ApplyConfigPatch(const ConfigPatch& patch);

// The configuration as the interface sees it: config.json's form without
// the password hash.
OrderedJson PublicConfigJSON(Config cfg);

}  // namespace app
