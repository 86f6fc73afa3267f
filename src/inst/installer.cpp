/*
 * Runs the Forge or NeoForge installer as a child process in the instance directory and reads its
 * results from disk afterwards. runInstallerOnce starts Java on the installer with a cleaned
 * environment and a time limit, and sends the child's output lines to the task log. A guard thread
 * kills the child if the creation's context ends. runInstaller repeats that run up to kRuns times.
 * locateLaunchTarget then searches the libraries tree for argument files, or the directory for a
 * forge jar.
 */
#include "inst/installer.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/strings.h"
#include "inst/console_lines.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "procutil/hygiene.h"

namespace inst {
namespace fs = std::filesystem;
namespace {

constexpr int kRuns = 3;

std::vector<std::string> installerArgs(const InstallerRun& run) {
  // "." is the work directory, `run.dir`. With a mirror, "--mirror <base>" is appended.
  std::vector<std::string> args{"-jar", run.installerFile, "--installServer", "."};
  if (!run.mirrorMaven.empty()) {
    args.push_back("--mirror");
    args.push_back(run.mirrorMaven);
  }
  return args;
}

// Entries of `dir` (names only) in name order.
std::vector<std::string> entriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable or missing directory stops the listing, leaving what was read so far or nothing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(platform::utf8FromPath(it->path().filename()));
  // Name order is lexicographic, so "10.x" sorts before "9.x"; "first version" means first in this
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

// libraries/<group path>/<version>/<file>, for the first version that has it.
std::optional<std::string> firstArgsFile(const fs::path& dir, const std::string& group, const std::string& file) {
  const fs::path base = dir / platform::pathFromUtf8(group);
  for (const std::string& version : entriesOf(base)) {
    std::error_code ec;
    if (fs::is_regular_file(base / platform::pathFromUtf8(version) / platform::pathFromUtf8(file), ec))
      return group + "/" + version + "/" + file;
  }
  return std::nullopt;
}

}  // namespace

Result<void> runInstallerOnce(const Context& ctx, tasks::Task& task, const InstallerRun& run) {
  platform::SpawnSpec spec{.program = run.java,
                           .args = installerArgs(run),
                           .workDir = run.dir,
                           .env = procutil::CleanEnv(),
                           .timeLimit = run.limit};
  auto started = platform::spawn(spec);
  if (!started) return wrap("无法启动安装器", started.error());
  const std::shared_ptr<platform::Child> child = std::move(*started);

  // The creation's end (a quit, the deadline) ends the installer too.
  const Context running = ctx.withCancel();
  std::jthread guard([running, ctx, child] {
    while (running.sleepFor(std::chrono::hours(1))) {
    }
    // Only an end of `ctx` kills the child; a normal finish merely wakes the guard.
    if (ctx.done()) child->kill();
  });

  readOutputLines(*child, [&](std::string_view line) {
    const std::string trimmed = trimSpace(line);
    if (!trimmed.empty()) task.Log("[安装器] " + trimmed);
  });
  const platform::ExitStatus status = child->wait();
  // Frees the guard so that the jthread's join at scope exit does not wait for an hour.
  running.cancel();
  if (!status.success()) return Error{"安装器退出异常: " + status.text()};
  return Ok();
}

Result<void> runInstaller(const Context& ctx, tasks::Task& task, const InstallerRun& run,
                          std::chrono::milliseconds retryWait) {
  Error last{""};
  for (int attempt = 1; attempt <= kRuns; ++attempt) {
    if (attempt > 1) {
      task.Logf("安装器第 %d 次重试（多为瞬时网络问题，已下载的库会被复用）...", attempt);
      // A context that ends during the wait returns its own error instead of another attempt.
      if (!ctx.sleepFor(retryWait)) return *ctx.err();
    }
    auto ran = runInstallerOnce(ctx, task, run);
    if (ran) return Ok();
    // A run cut short by the context is not retried.
    if (ctx.done()) return *ctx.err();
    last = ran.error();
  }
  return Error{"安装器多次运行失败: " + last.message + "（可查看实例目录 installer.jar.log；也可在全局设置切换下载源后重试）"};
}

Result<std::string> locateLaunchTarget(const std::string& dir) {
  const fs::path root = platform::pathFromUtf8(dir);
  std::vector<std::string> argsFiles{"win_args.txt"};
  // Where a POSIX shell starts servers, unix_args.txt is tried first.
  if (platform::kHasPosixShell) argsFiles.insert(argsFiles.begin(), "unix_args.txt");
  for (const char* group : {"libraries/net/minecraftforge/forge", "libraries/net/neoforged/neoforge"})
    for (const std::string& file : argsFiles)
      if (auto found = firstArgsFile(root, group, file)) return "args:" + *found;
  for (const std::string& name : entriesOf(root)) {
    std::error_code ec;
    // This also accepts forge-1.12.2-14.23.5.2859.jar while skipping its …-installer.jar sibling.
    if (name.starts_with("forge-") && name.ends_with(".jar") && name.find("installer") == std::string::npos &&
        fs::is_regular_file(root / platform::pathFromUtf8(name), ec))
      return "jar:" + name;
  }
  return Error{"安装器未生成可识别的服务端启动文件，请查看实例目录中的 installer.log"};
}

}  // namespace inst
