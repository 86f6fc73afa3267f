/*
 * Keeps the data directory and config.json. DecodeConfig and ConfigToJSON convert between the
 * Config record and JSON, and ChooseBaseDir picks the directory. ConfigStore::Init creates the
 * four subdirectories and then load reads config.json into current_. After that, GetConfig copies
 * current_ under a shared lock, while UpdateConfig and RememberRoot change it under the exclusive
 * lock and write it out through saveLocked. The root accessors derive their paths from such a
 * copy.
 */
#include "app/config.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/utf8_path.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A build tree of ours (make run, tests): the executable sits next to
// CMakeCache.txt. Its state belongs to the working directory instead.
bool isDevelopmentBuildDir(const std::string& dir) {
  std::error_code ec;
  // With the error_code overload, an unreadable directory counts as no build tree instead of
  // throwing.
  return fs::exists(platform::pathFromUtf8(platform::joinPath(dir, "CMakeCache.txt")), ec);
}

Result<void> makeDirectory(const std::string& dir) {
  const fs::path path = platform::pathFromUtf8(dir);
  std::error_code ec;
  // An existing directory returns before the permissions call below, so its mode is never changed.
  if (fs::is_directory(path, ec)) return Ok();  // the user's own mode stays
  fs::create_directories(path, ec);
  // Only the last directory gets 0755 explicitly. Parents that create_directories makes along the
  // way keep the mode the umask gives them.
  if (!ec) fs::permissions(path, fs::perms(0755), ec);
  if (ec) return Error{"mkdir " + dir + ": " + ec.message()};
  return Ok();
}

// "20240501-134510": when a file was set aside, readable and sortable.
std::string fileStamp() {
  const platform::LocalTime t = platform::localTime(std::time(nullptr));
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

}  // namespace

Config DefaultConfig() {
  Config cfg;
  // Only updateRepo differs from Config's member initialisers; source is already "auto".
  cfg.updateRepo = kDefaultUpdateRepo;
  return cfg;
}

std::string EncodeConfig(const Config& cfg) { return encodeJSON(ConfigToJSON(cfg), 2); }

OrderedJson ConfigToJSON(const Config& cfg) {
  OrderedJson j = OrderedJson::object();
  j["source"] = cfg.source;
  // Empty strings, false flags and a zero backupKeep are left out. Decoding an absent key keeps
  // its default, so the round trip holds. "source" is always written.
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
  // Clearing source makes a file without "source", such as "{}", decode with an empty source,
  // which load treats as unusable.
  cfg.source.clear();
  try {
    // A key that is absent or null keeps its empty value.
    auto get = [&j](const char* key, auto& field) {
      // get_to throws Json::exception on a wrong type, for example a string for listenLan. It is
      // caught below and returned as an Error.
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
      // This explicit check refuses a value such as 3.5, which get_to would convert to an integer
      // rather than reject.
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

std::string ChooseBaseDir() {
  auto exeDir = platform::executableDir();
  // Without a known executable directory, the working directory is used, or "." when that is
  // unknown too.
  if (!exeDir) {
    auto wd = platform::workingDir();
    return wd ? *wd : ".";
  }
  if (exeDir->starts_with(platform::tempDir()) || isDevelopmentBuildDir(*exeDir)) {
    // When the working directory is unknown, this falls through to the executable's directory.
    if (auto wd = platform::workingDir()) return *wd;
  }
  return *exeDir;
}

ConfigStore::ConfigStore(const std::string& baseDir)
    : base_(platform::cleanPath(baseDir)),
      runtimes_(platform::joinPath(base_, "runtimes")),
      cache_(platform::joinPath(base_, "cache")),
      servers_(platform::joinPath(base_, "servers")),
      backups_(platform::joinPath(base_, "backups")),
      current_(DefaultConfig()) {}

Result<std::unique_ptr<ConfigStore>> ConfigStore::Init(const std::string& baseDir) {
  // The constructor is private, so stores are only made here. The directories are created before
  // load, and the first failing one aborts Init with its error. load itself never fails.
  std::unique_ptr<ConfigStore> store(new ConfigStore(baseDir));
  for (const auto& dir : {store->runtimes_, store->cache_, store->servers_, store->backups_})
    if (auto r = makeDirectory(dir); !r) return r.error();
  store->load();
  return store;
}

std::string ConfigStore::configPath() const { return platform::joinPath(base_, "config.json"); }

void ConfigStore::load() {
  // Saves here that a crash or a kill cut short left their temporary files.
  for (const std::string& dir : {base_, cache_}) (void)platform::removeAbandonedTemporaries(dir);
  auto text = platform::readFile(configPath());
  // An absent or unreadable file leaves the defaults in place and copies nothing aside.
  if (!text) return;
  auto decoded = DecodeConfig(*text);
  // A file that decodes but has no source is handled like a broken one: it is copied aside and the
  // defaults stay.
  if (decoded && !decoded->source.empty()) {
    // Encoding omits an empty updateRepo, so the default is restored here rather than left blank.
    if (decoded->updateRepo.empty()) decoded->updateRepo = kDefaultUpdateRepo;
    std::unique_lock lock(mu_);
    current_ = std::move(*decoded);
    return;
  }
  // The next save would overwrite the password hash, roots and directories.
  const std::string kept = configPath() + ".bad-" + fileStamp();
  // The copy gets 0600 like config.json, since it may hold the password hash and API key.
  if (auto r = platform::writeFileAtomic(kept, *text, 0600); !r) {
    platform::logLine("config.json 无法解析，且保存副本失败: " + r.error().message);
    return;
  }
  platform::logLine("config.json 无法解析，使用默认配置；原文件已保存为 " + kept);
}

void ConfigStore::saveLocked() const {
  // 0600: the file holds the access-password hash and an API key.
  if (auto r = platform::writeFileAtomic(configPath(), EncodeConfig(current_), 0600); !r)
    platform::logLine("保存配置失败: " + r.error().message);
}

Config ConfigStore::GetConfig() const {
  std::shared_lock lock(mu_);
  return current_;
}

// mutate works on a copy, so a failing mutator leaves current_ untouched and saves nothing. The
// lock is held across the mutator, the normalisation and the save.
Result<Config> ConfigStore::UpdateConfig(const Mutator& mutate) {
  std::unique_lock lock(mu_);
  Config next = current_;
  if (auto r = mutate(next); !r) return r.error();
  // Example: "" or "Mirror" becomes "auto"; only the two exact spellings are kept.
  if (next.source != "mirror" && next.source != "official") next.source = "auto";
  current_ = next;
  saveLocked();
  return current_;
}

std::string ConfigStore::ServersRoot() const {
  const Config cfg = GetConfig();
  // A chosen directory is cleaned on every call; the stored value stays as the user wrote it.
  return cfg.serversDir.empty() ? servers_ : platform::cleanPath(cfg.serversDir);
}

std::string ConfigStore::BackupsRoot() const {
  const Config cfg = GetConfig();
  return cfg.backupsDir.empty() ? backups_ : platform::cleanPath(cfg.backupsDir);
}

std::vector<std::string> ConfigStore::InstanceRoots() const {
  const Config cfg = GetConfig();
  std::vector<std::string> roots;
  auto add = [&roots](const std::string& dir) {
    // Duplicates are judged after cleaning, so a serversDir equal to the default after cleaning
    // appears only once.
    std::string clean = platform::cleanPath(dir);
    for (const auto& r : roots)
      if (r == clean) return;
    roots.push_back(clean);
  };
  add(servers_);
  if (!cfg.serversDir.empty()) add(cfg.serversDir);
  for (const auto& r : cfg.roots)
    if (!r.empty()) add(r);
  return roots;
}

void ConfigStore::RememberRoot(const std::string& dir) {
  if (dir.empty()) return;
  // Cleaning happens before taking the lock. The checks cover the same three sources as
  // InstanceRoots, so a root already listed there is never added again. Saving happens only when
  // something is added.
  const std::string clean = platform::cleanPath(dir);
  std::unique_lock lock(mu_);
  if (clean == servers_) return;
  if (!current_.serversDir.empty() && clean == platform::cleanPath(current_.serversDir)) return;
  for (const auto& r : current_.roots)
    if (platform::cleanPath(r) == clean) return;
  current_.roots.push_back(clean);
  saveLocked();
}

long long TotalRAMMB() {
  auto mem = platform::physicalMemory();
  // Integer division truncates to whole MiB; for example, 17179869184 bytes gives 16384.
  return mem ? static_cast<long long>(mem->totalBytes / 1048576) : 8192;
}

long long AvailRAMMB() {
  auto mem = platform::physicalMemory();
  return mem ? static_cast<long long>(mem->availableBytes / 1048576) : 0;
}

}  // namespace app
