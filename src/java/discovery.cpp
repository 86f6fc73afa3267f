#include "java/discovery.h"

#include "java/candidates.h"
#include "java/javas_file.h"
#include "java/probe.h"
#include "platform/atomic_file.h"
#include "platform/java_install.h"
#include "platform/log.h"
#include "platform/path.h"

namespace java {

Discovery::Discovery(Provisioner& portable, const std::string& cacheDir)
    : portable_(portable), file_(platform::joinPath(cacheDir, kJavasFile)) {}

std::vector<ScannedJava> Discovery::Scan(const Context& ctx) {
  std::vector<ScannedJava> found =
      probeAll(acceptCandidates(platform::javaCandidates(), portable_.RuntimesDir()), ctx);
  sortScanned(found);
  if (ctx.done()) return found;
  {
    std::lock_guard lock(mu_);
    list_ = found;
    loaded_ = true;
    scannedThisRun_ = true;
  }
  persist();
  return found;
}

std::vector<ScannedJava> Discovery::Cached() {
  {
    std::lock_guard lock(mu_);
    if (loaded_) return list_;
  }
  auto text = platform::readFile(file_);
  std::vector<ScannedJava> saved = text ? DecodeJavasFile(*text) : std::vector<ScannedJava>{};
  std::lock_guard lock(mu_);
  // A scan that finished meanwhile is newer than the file.
  if (!loaded_) {
    list_ = std::move(saved);
    loaded_ = true;
  }
  return list_;
}

Result<ScannedJava> Discovery::AddManual(const std::string& path) {
  const auto launcher = launcherOf(path, true);
  if (!launcher)
    return badRequest(std::string("请选择 ") + platform::kJavaExecutable + "（或 Java 安装目录）");
  const auto probe = probeJava(*launcher);
  if (!probe) return badRequest("无法识别该路径的 Java（java -version 执行失败）: " + *launcher);
  const ScannedJava added{*launcher, probe->major, probe->version};
  const std::string identity = platform::fileIdentity(added.path);
  Cached();  // the remembered list first, so that the new entry joins it
  {
    std::lock_guard lock(mu_);
    for (const auto& known : list_)
      if (platform::fileIdentity(known.path) == identity) return added;
    list_.push_back(added);
  }
  persist();
  return added;
}

std::optional<std::string> Discovery::installed(int major, const LogFn& logf) {
  for (const auto& java : Cached()) {
    if (java.major != major || !isExistingFile(java.path)) continue;
    if (logf) logf("使用本机已安装的 Java " + std::to_string(major) + "（" + java.version + "）: " + java.path);
    return java.path;
  }
  return std::nullopt;
}

Result<std::string> Discovery::Resolve(const Context& ctx, int major, const LogFn& logf,
                                       const dl::Progress& progress) {
  if (auto path = installed(major, logf)) return *path;
  // The list may be a file from an earlier run, or the start-up scan may
  // still be going: look at the machine once before downloading a Java it
  // may already have.
  bool scanned = false;
  {
    std::lock_guard lock(mu_);
    scanned = scannedThisRun_;
  }
  if (!scanned) {
    Scan(ctx);
    if (auto path = installed(major, logf)) return *path;
  }
  return portable_.Ensure(ctx, major, logf, progress);
}

// Writes the list as it is now, so that of two overlapping writers the
// later one always leaves the newest list on disk.
void Discovery::persist() {
  std::lock_guard order(fileMu_);
  std::vector<ScannedJava> current;
  {
    std::lock_guard lock(mu_);
    current = list_;
  }
  if (auto written = platform::writeFileAtomic(file_, EncodeJavasFile(current), 0644); !written)
    platform::logLine("保存 Java 列表失败: " + written.error().message);
}

}  // namespace java
