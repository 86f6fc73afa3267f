#include "inst/manager.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "inst/launch.h"
#include "inst/names.h"
#include "inst/props.h"
#include "mcsrc/registry.h"
#include "platform/atomic_file.h"
#include "platform/log.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace inst {
namespace fs = std::filesystem;
namespace {

constexpr const char* kInstanceFile = "instance.json";
constexpr int kMinXmxMb = 512;
constexpr int kMinXmsMb = 128;
constexpr int kDefaultXmsCapMb = 1024;

// The entries of `root` that are directories themselves (not links), by name.
std::vector<std::string> subdirectories(const std::string& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(platform::pathFromUtf8(root), ec), end; !ec && it != end; it.increment(ec))
    if (it->symlink_status(ec).type() == fs::file_type::directory)
      names.push_back(platform::utf8FromPath(it->path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

Result<Settings> readInstanceFile(const std::string& dir) {
  auto text = readFile(joinPath(dir, kInstanceFile));
  if (!text) return text.error();
  auto json = parseJSON(*text);
  if (!json) return json.error();
  return decodeSettings(*json);
}

bool isFileSystemRoot(const std::string& path) {
  const fs::path p = platform::pathFromUtf8(path);
  return p.parent_path() == p;
}

}  // namespace

Manager::Manager(app::ConfigStore& config, events::Bus& bus, RunTiming timing)
    : config_(config), bus_(bus), timing_(timing) {
  load();
}

Manager::~Manager() {
  // Readers end once their process is gone; watchdogs and restarts on request.
  for (const auto& instance : List())
    instance->withLock([](Settings&, RunState& run) {
      run.userStop = true;  // no crash restart for these
      if (run.proc) run.proc->kill();
    });
}

void Manager::load() {
  for (const std::string& root : config_.InstanceRoots())
    for (const std::string& entry : subdirectories(root)) loadDirectory(joinPath(root, entry));
}

void Manager::loadDirectory(const std::string& dir) {
  auto settings = readInstanceFile(dir);
  if (!settings) {
    // A folder without the file is simply not an instance.
    if (settings.error().kind != ErrorKind::NotFound)
      logLine("实例标识文件无法读取，已跳过目录：" + dir + "（" + settings.error().message + "）");
    return;
  }
  if (auto valid = validateName(settings->name); !valid) {
    logLine("实例名无效，已跳过目录：" + dir + "（" + valid.error().message + "）");
    return;
  }
  const std::string name = settings->name;
  std::lock_guard lock(mu_);
  if (insts_.contains(name)) {
    logLine("实例名冲突，已跳过重复目录：" + name + "（" + dir + "）");
    return;
  }
  insts_.emplace(name, std::make_shared<Instance>(std::move(*settings), dir));
}

std::vector<std::shared_ptr<Instance>> Manager::List() const {
  std::vector<std::shared_ptr<Instance>> list;
  {
    std::lock_guard lock(mu_);
    for (const auto& [name, instance] : insts_) list.push_back(instance);
  }
  std::vector<std::pair<Timestamp, std::shared_ptr<Instance>>> dated;
  for (auto& instance : list) dated.emplace_back(instance->settings().createdAt, std::move(instance));
  std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  list.clear();
  for (auto& [created, instance] : dated) list.push_back(std::move(instance));
  return list;
}

Result<std::shared_ptr<Instance>> Manager::Get(const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = insts_.find(name);
  if (it == insts_.end()) return notFound("实例不存在: " + name);
  return it->second;
}

Result<bool> Manager::reserveCreation(const std::string& name, const std::string& dir) {
  std::lock_guard lock(mu_);
  if (insts_.contains(name)) return badRequest("实例名已存在: " + name);
  if (creating_.contains(name)) return badRequest("「" + name + "」正在创建中，请稍候");
  for (const auto& [other, taken] : creating_)
    if (taken == dir) return false;
  creating_.emplace(name, dir);
  return true;
}

bool Manager::directoryReserved(const std::string& dir) const {
  std::lock_guard lock(mu_);
  return std::any_of(creating_.begin(), creating_.end(), [&](const auto& entry) { return entry.second == dir; });
}

void Manager::releaseCreating(const std::string& name) {
  std::lock_guard lock(mu_);
  creating_.erase(name);
}

bool Manager::Has(const std::string& name) const {
  std::lock_guard lock(mu_);
  return insts_.contains(name);
}

void Manager::registerCreated(std::shared_ptr<Instance> instance) {
  std::lock_guard lock(mu_);
  insts_[instance->name()] = std::move(instance);
}

Result<void> Manager::checkRemovable(const Instance& instance) const {
  const std::string dir = cleanPath(instance.Dir());
  if (instance.Dir().empty() || isFileSystemRoot(dir) || dir == cleanPath(config_.BaseDir()))
    return badRequest("实例目录异常，已拒绝删除: " + dir);
  auto text = readFile(joinPath(dir, kInstanceFile));
  if (!text) return badRequest("找不到实例标识文件，已拒绝删除: " + dir);
  auto json = parseJSON(*text);
  auto owner = json ? decodeSettings(*json) : Result<Settings>(json.error());
  if (!owner || owner->name != instance.name()) return badRequest("目录归属校验失败，已拒绝删除: " + dir);
  std::error_code ec;
  fs::remove_all(platform::pathFromUtf8(dir), ec);
  if (ec) return badRequest("删除文件失败: " + ec.message());
  return Ok();
}

Result<void> Manager::Delete(const std::string& name, bool removeFiles) {
  auto instance = Get(name);
  if (!instance) return instance.error();
  // The mark keeps a start out while the files are checked and removed.
  auto marked = (*instance)->withLock([&](Settings&, RunState& run) -> Result<void> {
    if (run.deleting) return notFound("实例不存在: " + name);
    if (!run.state.empty() && run.state != "stopped") return badRequest("请先停止服务器再删除");
    run.deleting = true;
    return Ok();
  });
  if (!marked) return marked;
  if (removeFiles) {
    if (auto removed = checkRemovable(**instance); !removed) {
      (*instance)->withLock([](Settings&, RunState& run) { run.deleting = false; });
      return removed;
    }
  }
  std::lock_guard lock(mu_);
  insts_.erase(name);
  return Ok();
}

Result<void> Manager::UpdateSettings(const std::string& name, int xmxMb, int xmsMb, const std::string& consoleEncoding,
                                     const std::optional<std::vector<std::string>>& extraJvm) {
  auto instance = Get(name);
  if (!instance) return instance.error();
  if (!consoleEncoding.empty() && consoleEncoding != "auto" && consoleEncoding != "utf-8" && consoleEncoding != "gbk")
    return badRequest("不支持的控制台编码: " + consoleEncoding);
  if (extraJvm)
    for (const auto& option : *extraJvm)
      if (!batQuotable(option)) return badRequest("JVM 参数不能包含双引号、换行或控制字符: " + option);

  return (*instance)->withLock([&](Settings& s, RunState&) -> Result<void> {
    if (xmxMb > 0) {
      if (xmxMb < kMinXmxMb) return badRequest("最大内存不能低于 512MB");
      if (xmsMb < kMinXmsMb || xmsMb > xmxMb) xmsMb = std::min(xmxMb, kDefaultXmsCapMb);
      s.xmxMb = xmxMb;
      s.xmsMb = xmsMb;
    }
    if (!consoleEncoding.empty()) s.consoleEncoding = consoleEncoding;
    if (extraJvm) s.extraJvm = *extraJvm;
    if (auto saved = saveInstance((*instance)->Dir(), s); !saved) return saved;
    return writeRunBat((*instance)->Dir(), s);
  });
}

Result<void> saveInstance(const std::string& dir, const Settings& settings) {
  return writeFileAtomic(joinPath(dir, kInstanceFile), encodeInstanceFile(settings), 0644);
}

OrderedJson summarize(const Instance& instance) {
  const PropsFacts props = instance.propsFacts();
  const int online = instance.OnlineCount();
  // One look under the instance lock, so the summary is of one moment.
  return instance.read([&](const Settings& s, const RunState& run) {
    OrderedJson out;
    out["name"] = s.name;
    out["core"] = s.core;
    out["kind"] = mcsrc::KindOf(s.core);
    out["mc"] = s.mc;
    out["build"] = s.build;
    out["javaMajor"] = s.javaMajor;
    out["xmxMb"] = s.xmxMb;
    out["xmsMb"] = s.xmsMb;
    out["port"] = props.port;
    out["status"] = statusOf(run);
    out["motd"] = props.motd;
    out["dir"] = instance.Dir();
    out["createdAt"] = formatWallMinute(s.createdAt);
    out["consoleEncoding"] = s.consoleEncoding.empty() ? "auto" : s.consoleEncoding;
    out["onlineCount"] = online;
    out["uptimeSec"] = uptimeOf(run);
    out["maxPlayers"] = props.maxPlayers;
    out["extraJvm"] = s.extraJvm;
    return out;
  });
}

}  // namespace inst
