#include "app/config.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/log.h"
#include "base/path.h"
#include "platform/memory.h"
#include "platform/paths.h"

namespace app {
namespace {

struct Dirs {
  std::string base, runtimes, cache, servers, backups;
};

Dirs dirs;  // set once by Init, read-only afterwards

std::shared_mutex configMu;
Config current = DefaultConfig();  // guarded by configMu

std::string configPath() { return joinPath(dirs.base, "config.json"); }

// Called with configMu held exclusively, so saves never interleave.
void saveLocked() {
  // 0600: the file holds the access-password hash and an API key.
  if (auto r = writeFileAtomic(configPath(), EncodeConfig(current), 0600); !r)
    logLine("保存配置失败: " + r.error().message);
}

// A build tree of ours (make run, tests): the executable sits next to
// CMakeCache.txt. Its state belongs to the working directory instead.
bool isDevelopmentBuildDir(const std::string& dir) {
  std::error_code ec;
  return std::filesystem::exists(joinPath(dir, "CMakeCache.txt"), ec);
}

std::string chooseBaseDir() {
  auto exeDir = platform::executableDir();
  if (!exeDir) {
    auto wd = platform::workingDir();
    return wd ? *wd : ".";
  }
  if (exeDir->starts_with(platform::tempDir()) || isDevelopmentBuildDir(*exeDir)) {
    if (auto wd = platform::workingDir()) return *wd;
  }
  return *exeDir;
}

void loadConfig() {
  Config loaded = DefaultConfig();
  if (auto text = readFile(configPath())) {
    auto decoded = DecodeConfig(*text);
    if (decoded && !decoded->source.empty()) {
      loaded = *decoded;
      if (loaded.updateRepo.empty()) loaded.updateRepo = kDefaultUpdateRepo;
    } else {
      logLine("config.json 无法解析，使用默认配置");
    }
  }
  std::unique_lock lock(configMu);
  current = loaded;
}

}  // namespace

Config DefaultConfig() {
  Config cfg;
  cfg.updateRepo = kDefaultUpdateRepo;
  return cfg;
}

std::string EncodeConfig(const Config& cfg) { return encodeJSON(ConfigToJSON(cfg), 2); }

OrderedJson ConfigToJSON(const Config& cfg) {
  OrderedJson j = OrderedJson::object();
  j["source"] = cfg.source;
  auto text = [&j](const char* key, const std::string& v) { if (!v.empty()) j[key] = v; };
  auto flag = [&j](const char* key, bool v) { if (v) j[key] = true; };
  text("cfApiKey", cfg.cfApiKey);
  text("webhookUrl", cfg.webhookUrl);
  text("updateRepo", cfg.updateRepo);
  flag("checkUpdateOnStart", cfg.checkUpdateOnStart);
  flag("listenLan", cfg.listenLan);
  text("accessPasswordHash", cfg.accessPasswordHash);
  flag("minimizeToTray", cfg.minimizeToTray);
  text("serversDir", cfg.serversDir);
  text("backupsDir", cfg.backupsDir);
  if (!cfg.roots.empty()) j["roots"] = cfg.roots;
  if (cfg.backupKeep != 0) j["backupKeep"] = cfg.backupKeep;
  flag("onboarded", cfg.onboarded);
  flag("tosAccepted", cfg.tosAccepted);
  return j;
}

Result<Config> DecodeConfig(const std::string& text) {
  auto parsed = parseJSON(text);
  if (!parsed) return parsed.error();
  const Json& j = *parsed;
  if (!j.is_object()) return Error{"config.json 不是 JSON 对象"};
  Config cfg;
  cfg.source.clear();
  try {
    // A key that is absent or null keeps its empty value.
    auto get = [&j](const char* key, auto& field) {
      if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(field);
    };
    get("source", cfg.source);
    get("cfApiKey", cfg.cfApiKey);
    get("webhookUrl", cfg.webhookUrl);
    get("updateRepo", cfg.updateRepo);
    get("checkUpdateOnStart", cfg.checkUpdateOnStart);
    get("listenLan", cfg.listenLan);
    get("accessPasswordHash", cfg.accessPasswordHash);
    get("minimizeToTray", cfg.minimizeToTray);
    get("serversDir", cfg.serversDir);
    get("backupsDir", cfg.backupsDir);
    get("roots", cfg.roots);
    if (auto it = j.find("backupKeep"); it != j.end() && !it->is_null()) {
      if (!it->is_number_integer()) return Error{"backupKeep 不是整数"};
      it->get_to(cfg.backupKeep);
    }
    get("onboarded", cfg.onboarded);
    get("tosAccepted", cfg.tosAccepted);
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
  return cfg;
}

std::string BaseDir() { return dirs.base; }
std::string RuntimesDir() { return dirs.runtimes; }
std::string CacheDir() { return dirs.cache; }
std::string DefaultServersDir() { return dirs.servers; }
std::string DefaultBackupsDir() { return dirs.backups; }

Result<void> Init() { return InitAt(chooseBaseDir()); }

Result<void> InitAt(const std::string& baseDir) {
  dirs.base = cleanPath(baseDir);
  dirs.runtimes = joinPath(dirs.base, "runtimes");
  dirs.cache = joinPath(dirs.base, "cache");
  dirs.servers = joinPath(dirs.base, "servers");
  dirs.backups = joinPath(dirs.base, "backups");
  for (const auto& dir : {dirs.runtimes, dirs.cache, dirs.servers, dirs.backups}) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Error{"mkdir " + dir + ": " + ec.message()};
    std::filesystem::permissions(dir, std::filesystem::perms(0755), ec);
  }
  loadConfig();
  return Ok();
}

Config GetConfig() {
  std::shared_lock lock(configMu);
  return current;
}

Result<Config> UpdateConfig(const ConfigMutator& mutate) {
  std::unique_lock lock(configMu);
  Config next = current;
  if (auto r = mutate(next); !r) return r.error();
  if (next.source != "mirror" && next.source != "official") next.source = "auto";
  current = next;
  saveLocked();
  return current;
}

std::string ServersRoot() {
  Config cfg = GetConfig();
  return cfg.serversDir.empty() ? dirs.servers : cleanPath(cfg.serversDir);
}

std::string BackupsRoot() {
  Config cfg = GetConfig();
  return cfg.backupsDir.empty() ? dirs.backups : cleanPath(cfg.backupsDir);
}

std::vector<std::string> InstanceRoots() {
  Config cfg = GetConfig();
  std::vector<std::string> roots;
  auto add = [&roots](const std::string& dir) {
    std::string clean = cleanPath(dir);
    for (const auto& r : roots)
      if (r == clean) return;
    roots.push_back(clean);
  };
  add(dirs.servers);
  if (!cfg.serversDir.empty()) add(cfg.serversDir);
  for (const auto& r : cfg.roots)
    if (!r.empty()) add(r);
  return roots;
}

void RememberRoot(const std::string& dir) {
  if (dir.empty()) return;
  const std::string clean = cleanPath(dir);
  std::unique_lock lock(configMu);
  if (clean == cleanPath(dirs.servers)) return;
  if (!current.serversDir.empty() && clean == cleanPath(current.serversDir)) return;
  for (const auto& r : current.roots)
    if (cleanPath(r) == clean) return;
  current.roots.push_back(clean);
  saveLocked();
}

long long TotalRAMMB() {
  auto mem = platform::physicalMemory();
  return mem ? static_cast<long long>(mem->totalBytes / 1048576) : 8192;
}

long long AvailRAMMB() {
  auto mem = platform::physicalMemory();
  return mem ? static_cast<long long>(mem->availableBytes / 1048576) : 0;
}

}  // namespace app
