/*
 * Maps service keys to base URLs. kDefaults holds the built-in address for every known key. Load
 * copies only string values of known keys from endpoints.json into overrides_, with trailing
 * slashes removed. Get looks in overrides_ first and then in kDefaults, so an override replaces
 * its default while every other key keeps the built-in address.
 */
#include "app/endpoints.h"

#include "platform/atomic_file.h"
#include "base/json.h"
#include "platform/log.h"
#include "platform/path.h"

namespace app {
namespace {

// The transparent std::less<> lets find and count take a string_view without building a
// std::string.
const std::map<std::string, std::string, std::less<>> kDefaults = {
    {"mojangMeta", "https://piston-meta.mojang.com"},
    {"mojangData", "https://piston-data.mojang.com"},
    {"mojangLauncherMeta", "https://launchermeta.mojang.com"},
    {"mojangLauncher", "https://launcher.mojang.com"},
    {"mojangProfile", "https://api.mojang.com"},
    {"bmclapi", "https://bmclapi2.bangbang93.com"},
    {"paperApi", "https://api.papermc.io"},
    {"purpurApi", "https://api.purpurmc.org"},
    {"leavesApi", "https://api.leavesmc.org"},
    {"mohistApi", "https://api.mohistmc.com"},
    {"fabricMeta", "https://meta.fabricmc.net"},
    {"forgeFiles", "https://files.minecraftforge.net"},
    {"forgeMaven", "https://maven.minecraftforge.net"},
    {"neoforgeMaven", "https://maven.neoforged.net"},
    {"tunaAdoptium", "https://mirrors.tuna.tsinghua.edu.cn"},
    {"adoptiumApi", "https://api.adoptium.net"},
    {"modrinthApi", "https://api.modrinth.com"},
    {"curseforgeApi", "https://api.curseforge.com"},
    {"openfrpApi", "https://api.openfrp.net"},
    {"frpReleases", "https://github.com/fatedier/frp/releases/download"},
    {"githubApi", "https://api.github.com"},
    {"githubProxy1", "https://ghfast.top"},
    {"githubProxy2", "https://gh-proxy.com"},
};

std::string trimSlashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

Endpoints Endpoints::Load(const std::string& baseDir) {
  Endpoints loaded;
  auto text = platform::readFile(platform::joinPath(baseDir, "endpoints.json"));
  // An absent file returns the defaults silently. Only content that fails to parse, or a top-level
  // value that is not an object, is logged.
  if (!text) return loaded;
  auto parsed = parseJSON(*text);
  if (!parsed || !parsed->is_object()) {
    platform::logLine("endpoints.json 无法解析，已忽略");
    return loaded;
  }
  for (const auto& [key, value] : parsed->items())
    if (kDefaults.count(key) && value.is_string()) loaded.overrides_[key] = trimSlashes(value.get<std::string>());
  return loaded;
}

std::string Endpoints::Get(std::string_view key) const {
  if (auto it = overrides_.find(key); it != overrides_.end()) return it->second;
  auto it = kDefaults.find(key);
  // An unknown key gives "" rather than an error.
  return it == kDefaults.end() ? "" : it->second;
}

}  // namespace app
