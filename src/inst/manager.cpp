/*
 * Keeps the table of instances, keyed by nameKey of each name. At construction it is filled from
 * the subfolders of every configured instance root that hold a readable instance.json with a
 * valid, unused name. Lookups copy shared pointers out under mu_ and then work on the Instance
 * without the table lock. Run state is changed through the instance's changeRun and readRun, and
 * files are written under its filesMu_. creating_ holds the names and folders of instances being
 * created until releaseCreating drops them. Delete marks the run as deleting before touching any
 * files, so Start refuses it meanwhile.
 */
#include "inst/manager.h"

#include <algorithm>
#include <climits>
#include <filesystem>

#include "inst/instance.h"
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
// The xms used when the given one is out of range, capped at xmx: the smaller of xmx and this
// value.
constexpr int kDefaultXmsCapMb = 1024;
// Far beyond any real set of JVM options, and well inside what a command
// line may hold on every system.
constexpr size_t kMaxJvmOptions = 64;
// Checked on the sum of all options' bytes, after the count limit and before the per-option
// quoting check.
constexpr size_t kMaxJvmOptionBytes = 16 * 1024;

// The entries of `root` that are directories themselves (not links), by name.
std::vector<std::string> subdirectories(const std::string& root) {
  std::vector<std::string> names;
  std::error_code ec;
  // Any error ends the listing quietly, so a root that cannot be opened yields no names. The names
  // are sorted, so the loading order within a root, and so which of two same-named folders wins,
  // is the same on every run.
  for (fs::directory_iterator it(platform::pathFromUtf8(root), ec), end; !ec && it != end; it.increment(ec))
    if (it->symlink_status(ec).type() == fs::file_type::directory)
      names.push_back(platform::utf8FromPath(it->path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

Result<Settings> readInstanceFile(const std::string& dir) {
  auto text = platform::readFile(platform::joinPath(dir, kInstanceFile));
  // A NotFound here means the folder has no instance.json; loadDirectory relies on that kind to
  // skip plain folders without logging.
  if (!text) return text.error();
  auto json = parseJSON(*text);
  if (!json) return json.error();
  return decodeSettings(*json);
}

bool isFileSystemRoot(const std::string& path) {
  const fs::path p = platform::pathFromUtf8(path);
  // A path with nothing after its root, such as /, is its own parent.
  return p.parent_path() == p;
}

}  // namespace

Manager::Manager(app::ConfigStore& config, events::Bus& bus, RunTiming timing)
    : config_(config), bus_(bus), timing_(timing) {
  // The table is filled before the sampler thread starts.
  load();
  sampler_ = std::jthread([this](std::stop_token stop) { sampleUsage(stop); });
}

Manager::~Manager() {
  // Readers end once their process is gone; watchdogs and restarts on request.
  for (const auto& instance : all())
    instance->changeRun([](Instance::RunState& run) {
      run.userStop = true;  // no crash restart for these
      if (run.proc) run.proc->kill();
    });
}

void Manager::load() {
  for (const std::string& root : config_.InstanceRoots())
    for (const std::string& entry : subdirectories(root)) loadDirectory(platform::joinPath(root, entry));
}

void Manager::loadDirectory(const std::string& dir) {
  auto settings = readInstanceFile(dir);
  if (!settings) {
    // A folder without the file is simply not an instance.
    if (settings.error().kind != ErrorKind::NotFound)
      platform::logLine("实例标识文件无法读取，已跳过目录：" + dir + "（" + settings.error().message + "）");
    return;
  }
  (void)platform::removeAbandonedTemporaries(dir);  // of saves a crash or a kill cut short
  if (auto valid = validateName(settings->name); !valid) {
    platform::logLine("实例名无效，已跳过目录：" + dir + "（" + valid.error().message + "）");
    return;
  }
  const std::string name = settings->name;
  auto instance = std::make_shared<Instance>(std::move(*settings), dir);
  std::lock_guard lock(mu_);
  // On a name clash the first folder loaded wins (sorted within a root, roots in configuration
  // order), and the Instance built for the later folder is dropped.
  if (insts_.contains(nameKey(name))) {
    platform::logLine("实例名冲突，已跳过重复目录：" + name + "（" + dir + "）");
    return;
  }
  insts_.emplace(nameKey(name), std::move(instance));
}

std::vector<std::shared_ptr<Instance>> Manager::all() const {
  // Returns a copy, so callers iterate without holding mu_, and instances deleted meanwhile stay
  // alive through these pointers.
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Instance>> list;
  list.reserve(insts_.size());
  for (const auto& [key, instance] : insts_) list.push_back(instance);
  return list;
}

Result<std::shared_ptr<Instance>> Manager::find(const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = insts_.find(nameKey(name));
  if (it == insts_.end()) return notFound("实例不存在: " + name);
  return it->second;
}

std::vector<InstanceView> Manager::List() const {
  std::vector<InstanceView> views;
  for (const auto& instance : all()) views.push_back(instance->View());
  // Newest first by createdAt; stable_sort keeps the order from all() among equal times.
  std::stable_sort(views.begin(), views.end(), [](const InstanceView& a, const InstanceView& b) {
    return a.settings().createdAt > b.settings().createdAt;
  });
  return views;
}

Result<InstanceView> Manager::Get(const std::string& name) const {
  auto instance = find(name);
  if (!instance) return instance.error();
  return (*instance)->View();
}

bool Manager::Has(const std::string& name) const {
  std::lock_guard lock(mu_);
  return insts_.contains(nameKey(name));
}

Result<std::shared_ptr<procutil::Console>> Manager::Console(const std::string& name) const {
  auto instance = find(name);
  if (!instance) return instance.error();
  // Shares the instance's ownership: the console lives as long as the pointer.
  return std::shared_ptr<procutil::Console>(*instance, &(*instance)->Console());
}

Result<bool> Manager::reserveCreation(const std::string& name, const std::string& dir) {
  const std::string key = nameKey(name);
  std::lock_guard lock(mu_);
  // There are three outcomes. An error means the name exists or is already being created. false
  // means another creation already holds this exact folder string, and the name stays unreserved.
  // true means the name is now reserved for dir.
  if (insts_.contains(key)) return conflict("实例名已存在: " + name);
  if (creating_.contains(key)) return conflict("「" + name + "」正在创建中，请稍候");
  for (const auto& [other, taken] : creating_)
    if (taken == dir) return false;
  creating_.emplace(key, dir);
  return true;
}

bool Manager::directoryReserved(const std::string& dir) const {
  std::lock_guard lock(mu_);
  return std::any_of(creating_.begin(), creating_.end(), [&](const auto& entry) { return entry.second == dir; });
}

void Manager::releaseCreating(const std::string& name) {
  const std::string key = nameKey(name);
  std::lock_guard lock(mu_);
  creating_.erase(key);
}

void Manager::registerCreated(Settings settings, const std::string& dir) {
  const std::string key = nameKey(settings.name);
  auto instance = std::make_shared<Instance>(std::move(settings), dir);
  std::lock_guard lock(mu_);
  // Assigns rather than emplacing, so it replaces whatever is under the key. The creating_ entry
  // stays until releaseCreating.
  insts_[key] = std::move(instance);
}

Result<void> Manager::removeDirectory(const Instance& instance) const {
  const std::string dir = platform::cleanPath(instance.Dir());
  // Refuses an empty path, a filesystem root, and the program's base folder itself.
  if (instance.Dir().empty() || isFileSystemRoot(dir) || dir == platform::cleanPath(config_.BaseDir()))
    return conflict("实例目录异常，已拒绝删除: " + dir);
  auto text = platform::readFile(platform::joinPath(dir, kInstanceFile));
  if (!text) return conflict("找不到实例标识文件，已拒绝删除: " + dir);
  auto json = parseJSON(*text);
  auto owner = json ? decodeSettings(*json) : Result<Settings>(json.error());
  // Deletes only when the folder's own instance.json decodes and names this instance; an
  // unreadable or foreign file leaves the folder untouched.
  if (!owner || owner->name != instance.Name()) return conflict("目录归属校验失败，已拒绝删除: " + dir);
  std::error_code ec;
  fs::remove_all(platform::pathFromUtf8(dir), ec);
  if (ec) return Error{"删除文件失败: " + ec.message()};
  return Ok();
}

Result<void> Manager::Delete(const std::string& name, bool removeFiles) {
  auto found = find(name);
  if (!found) return found.error();
  Instance& instance = **found;
  // The mark keeps a start out while the files are checked and removed.
  auto marked = instance.changeRun([&](Instance::RunState& run) -> Result<void> {
    if (run.deleting) return notFound("实例不存在: " + name);
    if (run.status != RunStatus::Stopped) return conflict("请先停止服务器再删除");
    run.deleting = true;
    return Ok();
  });
  if (!marked) return marked;
  if (removeFiles) {
    if (auto removed = removeDirectory(instance); !removed) {
      // The mark is undone when the files cannot be removed, so the instance stays listed and
      // startable.
      instance.changeRun([](Instance::RunState& run) { run.deleting = false; });
      return removed;
    }
  }
  std::lock_guard lock(mu_);
  // Erased only after the files are handled. Anyone still holding the pointer keeps the Instance
  // alive.
  insts_.erase(nameKey(name));
  return Ok();
}

Result<void> Manager::UpdateSettings(const std::string& name, int xmxMb, int xmsMb, const std::string& consoleEncoding,
                                     const std::optional<std::vector<std::string>>& extraJvm) {
  auto found = find(name);
  if (!found) return found.error();
  Instance& instance = **found;
  // Empty means leave the encoding as it is; the only values accepted besides that are auto, utf-8
  // and gbk.
  if (!consoleEncoding.empty() && consoleEncoding != "auto" && consoleEncoding != "utf-8" && consoleEncoding != "gbk")
    return badRequest("不支持的控制台编码: " + consoleEncoding);
  if (extraJvm) {
    if (extraJvm->size() > kMaxJvmOptions)
      return badRequest("JVM 参数最多 " + std::to_string(kMaxJvmOptions) + " 个");
    size_t bytes = 0;
    for (const auto& option : *extraJvm) bytes += option.size();
    if (bytes > kMaxJvmOptionBytes) return badRequest("JVM 参数总长度不能超过 16 KiB");
    for (const auto& option : *extraJvm)
      if (!batQuotable(option)) return badRequest("JVM 参数不能包含双引号、换行或控制字符: " + option);
  }
  // An xmxMb of 0 or less leaves memory unchanged, and xmsMb is then ignored as well.
  if (xmxMb > 0 && xmxMb < kMinXmxMb) return badRequest("最大内存不能低于 512MB");

  // One writer at a time, so instance.json and the scripts always agree;
  // readers keep reading the previous settings meanwhile.
  std::lock_guard writing(instance.filesMu_);
  Settings s = instance.Facts()->settings;
  if (xmxMb > 0) {
    // An xms below 128 or above xmx falls back to the smaller of xmx and 1024. For example, xmx
    // 4096 with xms 64 gives 1024, and xmx 768 with xms 2048 gives 768.
    if (xmsMb < kMinXmsMb || xmsMb > xmxMb) xmsMb = std::min(xmxMb, kDefaultXmsCapMb);
    s.xmxMb = xmxMb;
    s.xmsMb = xmsMb;
  }
  if (!consoleEncoding.empty()) s.consoleEncoding = consoleEncoding;
  if (extraJvm) s.extraJvm = *extraJvm;
  // The new facts are published first. instance.json and then the scripts are written while
  // filesMu_ is held, and a failed save returns before the scripts are written.
  instance.setFacts(makeSettingsFacts(s, instance.Dir()));
  if (auto saved = saveInstance(instance.Dir(), s); !saved) return saved;
  return writeRunBat(instance.Dir(), s);
}

Result<InstanceProperties> Manager::Properties(const std::string& name) const {
  auto found = find(name);
  if (!found) return found.error();
  // Read from server.properties on every call and paired with the current run status.
  auto props = LoadProps((*found)->PropsPath());
  if (!props) return props.error();
  return InstanceProperties{props->Pairs(), (*found)->View().status};
}

Result<void> Manager::EditProperties(const std::string& name, const std::vector<KV>& pairs) {
  auto found = find(name);
  if (!found) return found.error();
  Instance& instance = **found;
  std::lock_guard writing(instance.filesMu_);
  auto edited = editProps(instance.PropsPath(), pairs);
  // The cached properties are dropped even when the edit fails, so the next read goes back to the
  // file.
  instance.forgetProps();
  return edited;
}

Result<void> saveInstance(const std::string& dir, const Settings& settings) {
  // Writes the file that loadDirectory reads and that removeDirectory checks for ownership.
  return platform::writeFileAtomic(platform::joinPath(dir, kInstanceFile), encodeInstanceFile(settings), 0644);
}

std::string summaryListJSON(const std::vector<InstanceView>& views) {
  std::string out = "[";
  for (const auto& view : views) {
    // A comma goes before every object but the first: a size above 1 means something already
    // follows the opening bracket. An empty list gives [].
    if (out.size() > 1) out += ',';
    appendSummaryJSON(out, view);
  }
  out += ']';
  return out;
}

}  // namespace inst
