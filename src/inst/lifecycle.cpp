// Running servers: start, stop, kill, commands and what follows a run.
#include <algorithm>
#include <filesystem>

#include "app/folders.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "inst/console_lines.h"
#include "inst/instance.h"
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

// Joins with single spaces and no quoting, so an argument holding a space cannot be told apart in
// the echoed text.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// "10s", "30s", "1m0s" (and "50ms"): durations as the console has always shown them.
std::string delayText(std::chrono::milliseconds delay) {
  // Below one second the raw milliseconds are shown, e.g. 50ms. From one second on, whole seconds
  // are truncated, so 1500ms reads as 1s and 90000ms as 1m30s.
  if (delay < std::chrono::seconds(1)) return std::to_string(delay.count()) + "ms";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
  if (seconds < 60) return std::to_string(seconds) + "s";
  return std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s";
}

// Restarts allowed in a row within the crash window. crashRestart indexes timing_.crashDelays with
// attempt - 1 for attempts 1 to 3, so that table needs at least this many entries.
constexpr int kMaxCrashRestarts = 3;
// What the Minecraft server accepts as one command.
constexpr size_t kMaxCommandChars = 32767;
// Adds the newline that ends a command and waits at most `limit` for the write. A Conflict from
// the pipe means the server is not reading its input, and is turned into a message saying the
// command was not delivered. Other errors pass through unchanged.
Result<void> writeLine(platform::Child& proc, const std::string& text, std::chrono::milliseconds limit) {
  auto written = proc.writeInput(text + "\n", limit);
  if (!written && written.error().kind == ErrorKind::Conflict)
    return conflict("服务器没有读取控制台输入（可能已卡住），命令未送达");
  return written;
}

// Every event published here carries the instance name under "instance"; player events add
// "player".
events::Data about(const Instance& instance) { return {{"instance", instance.Name()}}; }

}  // namespace

Result<void> Manager::Start(const std::string& name) {
  auto found = find(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;

  // Reserve: from here on nobody else starts, stops or deletes this run.
  Settings settings;
  // The check and the switch to Starting happen together under the run lock, so of two concurrent
  // starts only one gets past here. The settings are copied inside the same lock, so the launch
  // uses the settings current at the moment of reservation.
  auto reserved = instance->changeRun([&](Instance::RunState& run) -> Result<void> {
    if (run.deleting) return notFound("实例不存在: " + name);
    if (run.status != RunStatus::Stopped) return conflict("服务器当前状态为 " + std::string(wireName(run.status)));
    run.status = RunStatus::Starting;
    settings = instance->facts_->settings;
    return Ok();
  });
  if (!reserved) return reserved;

  auto launched = launch(*instance, settings);
  if (!launched) {
    // Back to Stopped, so a failed launch leaves the instance startable. runGen is not bumped,
    // because no run began.
    instance->changeRun([](Instance::RunState& run) { run.status = RunStatus::Stopped; });
    return launched.error();
  }

  // Commit.
  instance->clearOnline();
  // The runGen bump is what crashRestart compares against: a restart pending for an older run sees
  // the change and gives up. userStop is cleared so that a crash of this run counts as a crash.
  instance->changeRun([&](Instance::RunState& run) {
    run.proc = *launched;
    run.userStop = false;
    run.startedAt = std::chrono::system_clock::now();
    ++run.runGen;
  });
  // Announced before its reader starts, so that the run's end is always news after its start.
  bus_.Publish(events::kInstanceStart, about(*instance));
  // The worker holds its own references to the instance and the process, so it keeps both alive
  // even if the instance is deleted from the table meanwhile.
  workers_.spawn([this, instance, proc = *launched](std::stop_token) { readConsole(instance, proc); });
  return Ok();
}

Result<std::shared_ptr<platform::Child>> Manager::launch(Instance& instance, const Settings& s) {
  // When fileVersion yields nothing for the java path, the launch is refused before the port is
  // checked or anything is spawned.
  if (!platform::fileVersion(s.javaPath))
    return conflict("Java 运行时缺失（" + s.javaPath + "），请勿手动删除 runtimes 目录；可删除实例后重新创建");
  // Proxy cores skip the port check. For the others, the port comes from the instance's
  // server.properties facts.
  if (mcsrc::KindOf(s.core) != mcsrc::CoreKind::Proxy) {
    const int port = instance.Props()->port;
    if (!platform::tcpPortFree(port))
      return conflict("端口 " + std::to_string(port) + " 已被其他程序占用，请在设置中修改 server-port 或关闭占用程序");
  }
  platform::SpawnSpec spec;
  spec.program = s.javaPath;
  spec.args = launchArgs(s);
  spec.workDir = instance.Dir();
  spec.env = procutil::CleanEnv();
  // Only the arguments after java are echoed; here launchArgs uses the platform's own path
  // separator.
  instance.Console().Append("[Kestrelix] 启动: java " + joined(spec.args));
  auto child = platform::spawn(spec);
  if (!child) return Error{"启动失败: " + child.error().message};
  procutil::AssignToJob(child->get());
  return std::shared_ptr<platform::Child>(std::move(*child));
}

void Manager::readConsole(const std::shared_ptr<Instance>& instance, const std::shared_ptr<platform::Child>& proc) {
  // The lines of one read reach the console together: its readers wake
  // once per read, not once per line. A new encoding applies from the next read.
  std::vector<std::string> batch;
  std::string encoding = instance->Facts()->settings.consoleEncoding;
  // Each line is decoded with the encoding taken at the previous read boundary. The encoding is
  // refreshed only after a batch is handed to the console, so a change to consoleEncoding applies
  // from the next read.
  readOutputLines(
      *proc, [&](std::string_view line) { batch.push_back(onConsoleLine(*instance, encoding, line)); },
      [&] {
        instance->Console().Append(batch);
        encoding = instance->Facts()->settings.consoleEncoding;
      });
  // The exit is awaited only after the output ends, so the exit message lands after the server's
  // last printed lines.
  const platform::ExitStatus status = proc->wait();

  // Read after the exit, so a change to the crash-restart policy saved during the run still
  // counts.
  const bool restartOnCrash = instance->Facts()->settings.policies.crashRestart;
  bool userStop = false;
  uint64_t gen = 0;
  // userStop tells a Stop or Kill apart from a crash, and gen identifies this run for a later
  // restart. proc is reset only if it is still this process, so the reader of an old run never
  // clears a newer run's process.
  instance->changeRun([&](Instance::RunState& run) {
    userStop = run.userStop;
    gen = run.runGen;
    run.status = RunStatus::Stopped;
    if (run.proc == proc) run.proc.reset();
  });
  instance->clearOnline();
  instance->Console().Append(status.success() ? "[Kestrelix] 服务器已正常关闭"
                                              : "[Kestrelix] 服务器进程已退出（" + status.text() + "）");
  // A run that ends without Stop or Kill is published as a crash even when its exit status is
  // success.
  bus_.Publish(userStop ? events::kInstanceStop : events::kInstanceCrash, about(*instance));
  // The restart gets its own worker because it sleeps through the delay; this reader ends here.
  if (!userStop && restartOnCrash)
    workers_.spawn([this, instance, gen](std::stop_token stop) { crashRestart(stop, instance, gen); });
}

std::string Manager::onConsoleLine(Instance& instance, const std::string& encoding, std::string_view bytes) {
  std::string line = procutil::decodeConsole(bytes, encoding);
  while (line.ends_with('\r')) line.pop_back();
  // The online set is updated before the event is published, so a listener that reads the view
  // sees the new count.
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
  // Only Starting becomes Running: a ready line that arrives after Stop set Stopping leaves
  // Stopping in place.
  if (serverReady(line))
    instance.changeRun([](Instance::RunState& run) {
      if (run.status == RunStatus::Starting) run.status = RunStatus::Running;
    });
  return line;
}

Result<void> Manager::Stop(const std::string& name) {
  auto found = find(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  std::shared_ptr<platform::Child> proc;
  auto stopping = instance->changeRun([&](Instance::RunState& run) -> Result<void> {
    // A run still in Starting can be stopped as well; the request needs both a process and a
    // status other than Stopped.
    if (!run.proc || run.status == RunStatus::Stopped) return conflict("服务器未在运行");
    run.status = RunStatus::Stopping;
    run.userStop = true;
    proc = run.proc;
    return Ok();
  });
  if (!stopping) return stopping;
  instance->Console().Append("[Kestrelix] 正在保存世界并停止服务器...");
  // Stop returns at once; sending the stop command and enforcing the kill deadline happen in
  // watchStop on a worker.
  workers_.spawn([this, instance, proc](std::stop_token stop) { watchStop(stop, instance, proc); });
  return Ok();
}

void Manager::watchStop(std::stop_token stop, const std::shared_ptr<Instance>& instance,
                        const std::shared_ptr<platform::Child>& proc) {
  // The deadline is set before the stop command is written, so a write that blocks for up to
  // inputLimit counts against stopLimit.
  const auto deadline = std::chrono::steady_clock::now() + timing_.stopLimit;
  // Here rather than in Stop: a server that no longer reads its console
  // keeps nobody waiting, and is killed at the deadline all the same.
  (void)writeLine(*proc, "stop", timing_.inputLimit);
  // The wait ends when the reader has cleared or replaced run.proc, meaning the process exited. A
  // stop request on the worker also ends the wait, and then nothing is killed.
  const bool ended = instance->awaitRun(stop, deadline, [&](const Instance::RunState& run) { return run.proc != proc; });
  if (ended || stop.stop_requested()) return;
  // Checked again under the lock just before the kill, so a process that exited at the deadline is
  // not killed and a newer run is never touched.
  const bool stillRunning = instance->readRun([&](const Instance::RunState& run) { return run.proc == proc; });
  if (!stillRunning) return;
  instance->Console().Append("[Kestrelix] 停止超时，强制结束进程");
  proc->kill();
}

Result<void> Manager::Kill(const std::string& name) {
  auto found = find(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  std::shared_ptr<platform::Child> proc;
  auto marked = instance->changeRun([&](Instance::RunState& run) -> Result<void> {
    // Unlike Stop, the status is left unchanged and only userStop is set. The reader then
    // publishes a stop rather than a crash, and no restart follows.
    if (!run.proc) return conflict("服务器未在运行");
    run.userStop = true;
    proc = run.proc;
    return Ok();
  });
  if (!marked) return marked;
  instance->Console().Append("[Kestrelix] 强制结束进程");
  proc->kill();
  return Ok();
}

Result<void> Manager::Command(const std::string& name, const std::string& text) {
  auto found = find(name);
  if (!found) return found.error();
  const std::shared_ptr<Instance> instance = *found;
  const auto proc = instance->readRun([](const Instance::RunState& run) { return run.proc; });
  if (!proc) return conflict("服务器未在运行");
  const std::string command = trimSpace(text);
  // A command that is blank after trimming succeeds without anything being written.
  if (command.empty()) return Ok();
  // Counted in UTF-16 code units, not bytes: 32767 Chinese characters pass even though their UTF-8
  // form is three times as many bytes.
  if (utf16Length(command) > kMaxCommandChars)
    return badRequest("命令过长（最多 " + std::to_string(kMaxCommandChars) + " 个字符）");
  // Echoed before sending, so the console shows the command even when the write then fails.
  instance->Console().Append("> " + command);
  return writeLine(*proc, command, timing_.inputLimit);
}

void Manager::crashRestart(std::stop_token stop, const std::shared_ptr<Instance>& instance, uint64_t gen) {
  int attempt = 0;
  std::chrono::milliseconds delay{0};
  const bool current = instance->changeRun([&](Instance::RunState& run) {
    if (run.runGen != gen) return false;
    // When the crashed run lasted longer than crashWindow since its start, the count starts over,
    // so this crash becomes attempt 1.
    if (run.startedAt && std::chrono::system_clock::now() - *run.startedAt > timing_.crashWindow) run.crashCount = 0;
    attempt = ++run.crashCount;
    // Past the limit, the count stays raised and no restart is scheduled. Returning true still
    // marks the run as current, so the warning below is printed.
    if (attempt > kMaxCrashRestarts) return true;
    delay = timing_.crashDelays[attempt - 1];
    // restartAt is the pending restart that the view shows. restartGen records which run set it,
    // so only that run's timer clears it later.
    run.restartAt = std::chrono::system_clock::now() + delay;
    run.restartGen = gen;
    return true;
  });
  // A start since the crash has bumped runGen, so this restart is stale and does nothing.
  if (!current) return;
  if (attempt > kMaxCrashRestarts) {
    instance->Console().Append("[Kestrelix] ⚠ 连续崩溃 3 次，已停止自动重启。请检查上方日志排查原因。");
    return;
  }
  instance->Console().Append("[Kestrelix] 检测到服务器异常退出，" + delayText(delay) + " 后自动重启（第 " +
                             std::to_string(attempt) + "/3 次）...");
  // A start by someone else meanwhile (a newer run) makes this one moot at once.
  const auto due = std::chrono::steady_clock::now() + delay;
  (void)instance->awaitRun(stop, due, [&](const Instance::RunState& run) { return run.runGen != gen; });
  // An early wake (another start, or a stop request) still clears this run's restartAt. The
  // restart goes ahead only if no run began, no stop was requested and the instance is still
  // Stopped.
  const bool stillDue = instance->changeRun([&](Instance::RunState& run) {
    if (run.restartGen == gen) run.restartAt.reset();
    return run.runGen == gen && !stop.stop_requested() && run.status == RunStatus::Stopped;
  });
  if (!stillDue) return;
  // Goes through Start, so the usual reservation applies. A Delete in the meantime makes it fail
  // with not found, and that failure is written to the console.
  if (auto started = Start(instance->Name()); !started)
    instance->Console().Append("[Kestrelix] 自动重启失败: " + started.error().message);
}

void Manager::ShutdownAll(std::chrono::milliseconds timeout) {
  std::vector<std::shared_ptr<Instance>> stopping;
  for (const auto& instance : all()) {
    // Every instance that is not Stopped gets a Stop, and Stop's errors are ignored. Each stopped
    // instance is then waited on below.
    if (instance->View().status == RunStatus::Stopped) continue;
    (void)Stop(instance->Name());
    stopping.push_back(instance);
  }
  // One deadline is shared by all instances, so the whole wait is bounded by `timeout`, not
  // `timeout` per instance. The empty stop token means the wait cannot be cut short.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (const auto& instance : stopping)
    (void)instance->awaitRun({}, deadline,
                             [](const Instance::RunState& run) { return run.status == RunStatus::Stopped; });
}

Result<void> Manager::OpenDir(const std::string& name, const std::string& sub) {
  auto found = find(name);
  if (!found) return found.error();
  std::string dir = (*found)->Dir();
  const std::string wanted = trimSpace(sub);
  if (!wanted.empty()) {
    // The cleaned path is refused when it is absolute in either separator style, or when it starts
    // by climbing out with "..". For example, "logs" opens <dir>/logs, while "../x" and "/etc" are
    // refused.
    const std::string clean = platform::cleanPath(wanted);
    const bool absolute = platform::pathFromUtf8(clean).has_root_path() || clean.starts_with('/') ||
                          clean.starts_with('\\');
    if (absolute || clean == ".." || clean.starts_with("../") || clean.starts_with("..\\"))
      return badRequest("非法子目录");
    dir = platform::joinPath(dir, clean);
  }
  std::error_code ec;
  // Only an existing directory is opened; a folder the server has not made yet is reported as a
  // bad request.
  if (!std::filesystem::is_directory(platform::pathFromUtf8(dir), ec)) return badRequest("目录尚不存在（服务器可能还没生成它）");
  return app::OpenFolder(dir);
}

}  // namespace inst
