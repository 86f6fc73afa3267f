// Running servers: start, stop, kill, commands and what follows a run.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/folders.h"
#include "base/strings.h"
#include "inst/console_lines.h"
#include "inst/launch.h"
#include "inst/manager.h"
#include "mcsrc/registry.h"
#include "platform/path.h"
#include "platform/port_check.h"
#include "platform/utf8_path.h"
#include "procutil/console_text.h"
#include "procutil/hygiene.h"

namespace inst {
namespace {

constexpr int kMaxCrashRestarts = 3;

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// "10s", "30s", "1m0s" (and "50ms"): durations as the console has always shown them.
std::string delayText(std::chrono::milliseconds delay) {
  if (delay < std::chrono::seconds(1)) return std::to_string(delay.count()) + "ms";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
  if (seconds < 60) return std::to_string(seconds) + "s";
  return std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s";
}

Result<void> writeLine(platform::Child& proc, const std::string& text) { return proc.writeInput(text + "\n"); }

events::Data about(const Instance& instance) { return {{"instance", instance.name()}}; }

}  // namespace

Result<void> Manager::Start(const std::string& name) {
  auto found = Get(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  return instance->withLock([&](Settings& s, RunState& run) -> Result<void> {
    if (run.deleting) return notFound("实例不存在: " + name);
    if (!run.state.empty() && run.state != "stopped") return badRequest("服务器当前状态为 " + run.state);
    if (!platform::fileVersion(s.javaPath))
      return badRequest("Java 运行时缺失（" + s.javaPath + "），请勿手动删除 runtimes 目录；可删除实例后重新创建");
    if (mcsrc::KindOf(s.core) != "proxy") {
      const int port = instance->Port();
      if (!platform::tcpPortFree(port))
        return badRequest("端口 " + std::to_string(port) + " 已被其他程序占用，请在设置中修改 server-port 或关闭占用程序");
    }
    platform::SpawnSpec spec;
    spec.program = s.javaPath;
    spec.args = launchArgs(s);
    spec.workDir = instance->Dir();
    spec.env = procutil::CleanEnv();
    instance->console().Append("[Kestrelix] 启动: java " + joined(spec.args));
    auto child = platform::spawn(spec);
    if (!child) return badRequest("启动失败: " + child.error().message);
    procutil::AssignToJob(child->get());

    run.proc = std::move(*child);
    run.state = "starting";
    run.userStop = false;
    run.startedAt = std::chrono::system_clock::now();
    const uint64_t gen = ++run.runGen;
    instance->clearOnline();
    workers_.spawn([this, instance, proc = run.proc, gen](std::stop_token) { readConsole(instance, proc, gen); });
    bus_.Publish(events::kInstanceStart, about(*instance));
    return Ok();
  });
}

void Manager::readConsole(const std::shared_ptr<Instance>& instance, const std::shared_ptr<platform::Child>& proc,
                          uint64_t gen) {
  // The lines of one read reach the console together: its readers wake
  // once per read, not once per line.
  std::vector<std::string> batch;
  readOutputLines(
      *proc, [&](std::string_view line) { batch.push_back(onConsoleLine(*instance, line)); },
      [&] { instance->console().Append(batch); });
  const platform::ExitStatus status = proc->wait();

  bool userStop = false, restart = false;
  instance->withLock([&](Settings& s, RunState& run) {
    userStop = run.userStop;
    restart = s.policies.crashRestart;
    run.state = "stopped";
    if (run.proc == proc) run.proc.reset();
  });
  instance->clearOnline();
  instance->console().Append(status.success() ? "[Kestrelix] 服务器已正常关闭"
                                              : "[Kestrelix] 服务器进程已退出（" + status.text() + "）");
  bus_.Publish(userStop ? events::kInstanceStop : events::kInstanceCrash, about(*instance));
  if (!userStop && restart)
    workers_.spawn([this, instance, gen](std::stop_token stop) { crashRestart(stop, instance, gen); });
}

std::string Manager::onConsoleLine(Instance& instance, std::string_view bytes) {
  std::string line = procutil::decodeConsole(bytes, instance.consoleEnc());
  while (line.ends_with('\r')) line.pop_back();
  if (const auto player = playerEvent(line)) {
    events::Data data = about(instance);
    data["player"] = player->name;
    if (player->move == PlayerMove::Joined) {
      instance.addOnline(player->name);
      bus_.Publish(events::kPlayerJoin, std::move(data));
    } else {
      instance.removeOnline(player->name);
      bus_.Publish(events::kPlayerLeave, std::move(data));
    }
  }
  if (serverReady(line))
    instance.withLock([](Settings&, RunState& run) {
      if (run.state == "starting") run.state = "running";
    });
  return line;
}

Result<void> Manager::Stop(const std::string& name) {
  auto found = Get(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  std::shared_ptr<platform::Child> proc;
  auto stopping = instance->withLock([&](Settings&, RunState& run) -> Result<void> {
    if (!run.proc || run.state == "stopped") return badRequest("服务器未在运行");
    run.state = "stopping";
    run.userStop = true;
    proc = run.proc;
    return Ok();
  });
  if (!stopping) return stopping;
  instance->console().Append("[Kestrelix] 正在保存世界并停止服务器...");
  (void)writeLine(*proc, "stop");
  workers_.spawn([this, instance, proc](std::stop_token stop) { watchStop(stop, instance, proc); });
  return Ok();
}

void Manager::watchStop(std::stop_token stop, const std::shared_ptr<Instance>& instance,
                        const std::shared_ptr<platform::Child>& proc) {
  const auto stillRunning = [&] {
    return instance->read([&](const Settings&, const RunState& run) { return run.proc == proc; });
  };
  const auto deadline = std::chrono::steady_clock::now() + timing_.stopLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Workers::sleepFor(stop, timing_.stopCheck) || !stillRunning()) return;
  }
  instance->withLock([&](Settings&, RunState& run) {
    if (run.proc != proc) return;
    instance->console().Append("[Kestrelix] 停止超时，强制结束进程");
    proc->kill();
  });
}

Result<void> Manager::Kill(const std::string& name) {
  auto found = Get(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  return instance->withLock([&](Settings&, RunState& run) -> Result<void> {
    if (!run.proc) return badRequest("服务器未在运行");
    run.userStop = true;
    instance->console().Append("[Kestrelix] 强制结束进程");
    run.proc->kill();
    return Ok();
  });
}

Result<void> Manager::Command(const std::string& name, const std::string& text) {
  auto found = Get(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  const auto proc = instance->read([](const Settings&, const RunState& run) { return run.proc; });
  if (!proc) return badRequest("服务器未在运行");
  const std::string command = trimSpace(text);
  if (command.empty()) return Ok();
  instance->console().Append("> " + command);
  return writeLine(*proc, command);
}

void Manager::crashRestart(std::stop_token stop, const std::shared_ptr<Instance>& instance, uint64_t gen) {
  int attempt = 0;
  const bool current = instance->withLock([&](Settings&, RunState& run) {
    if (run.runGen != gen) return false;
    if (run.startedAt && std::chrono::system_clock::now() - *run.startedAt > timing_.crashWindow) run.crashCount = 0;
    attempt = ++run.crashCount;
    return true;
  });
  if (!current) return;
  if (attempt > kMaxCrashRestarts) {
    instance->console().Append("[Kestrelix] ⚠ 连续崩溃 3 次，已停止自动重启。请检查上方日志排查原因。");
    return;
  }
  const auto delay = timing_.crashDelays[attempt - 1];
  instance->console().Append("[Kestrelix] 检测到服务器异常退出，" + delayText(delay) + " 后自动重启（第 " +
                             std::to_string(attempt) + "/3 次）...");
  if (!Workers::sleepFor(stop, delay)) return;
  const bool stillDue = instance->read([&](const Settings&, const RunState& run) {
    return run.runGen == gen && (run.state.empty() || run.state == "stopped");
  });
  if (!stillDue) return;
  if (auto started = Start(instance->name()); !started)
    instance->console().Append("[Kestrelix] 自动重启失败: " + started.error().message);
}

void Manager::ShutdownAll(std::chrono::milliseconds timeout) {
  std::vector<std::shared_ptr<Instance>> stopping;
  for (const auto& instance : List()) {
    if (instance->Status() == "stopped") continue;
    (void)Stop(instance->name());
    stopping.push_back(instance);
  }
  if (stopping.empty()) return;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto allStopped = [&] {
    return std::all_of(stopping.begin(), stopping.end(), [](const auto& i) { return i->Status() == "stopped"; });
  };
  while (!allStopped() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::min(timing_.shutdownCheck, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    deadline - std::chrono::steady_clock::now())));
}

Result<void> Manager::OpenDir(const std::string& name, const std::string& sub) {
  auto found = Get(name);
  if (!found) return found.error();
  std::string dir = (*found)->Dir();
  const std::string wanted = trimSpace(sub);
  if (!wanted.empty()) {
    const std::string clean = cleanPath(wanted);
    const bool absolute = platform::pathFromUtf8(clean).has_root_path() || clean.starts_with('/') ||
                          clean.starts_with('\\');
    if (absolute || clean == ".." || clean.starts_with("../") || clean.starts_with("..\\"))
      return badRequest("非法子目录");
    dir = joinPath(dir, clean);
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(platform::pathFromUtf8(dir), ec)) return badRequest("目录尚不存在（服务器可能还没生成它）");
  return app::OpenFolder(dir);
}

}  // namespace inst
