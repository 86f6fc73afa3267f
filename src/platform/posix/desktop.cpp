#include "platform/desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Starts argv[0] from PATH; with `stdoutFd` >= 0 its standard output goes there.
Result<pid_t> spawnDirect(std::vector<std::string> argv, int stdoutFd = -1) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error{std::string(argv[0]) + ": " + std::strerror(rc)};
  return pid;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool haveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

Result<void> openWithDesktop(const std::string& target) {
  auto pid = spawnDirect({"xdg-open", target});
  if (!pid) return pid.error();
  // Reap it in the background so it does not linger as a zombie.
  std::thread([p = *pid] { waitpid(p, nullptr, 0); }).detach();
  return Ok();
}

Result<std::string> pickFolder() {
  if (!haveDisplay() || !onPath("zenity")) return Error{"没有可用的文件夹对话框"};
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Error{std::strerror(errno)};
  auto pid = spawnDirect({"zenity", "--file-selection", "--directory", "--title=Choose a folder for Kestrelix"}, out[1]);
  close(out[1]);
  std::string path;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) path.append(buf, static_cast<size_t>(n));
  close(out[0]);
  if (!pid) return pid.error();
  int status = 0;
  waitpid(*pid, &status, 0);
  // zenity answers 1 when the user cancels.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return std::string();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error{"exit status " + std::to_string(WEXITSTATUS(status))};
  return path;
}

void showFatalMessage(const std::string& title, const std::string& message) {
  if (!haveDisplay() || !onPath("zenity")) return;
  auto pid = spawnDirect({"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + message});
  if (pid) waitpid(*pid, nullptr, 0);
}

}  // namespace platform
