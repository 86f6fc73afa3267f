#include "platform/desktop.h"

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

Result<pid_t> spawnDirect(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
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
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

}  // namespace

Result<void> openWithDesktop(const std::string& target) {
  auto pid = spawnDirect({"xdg-open", target});
  if (!pid) return pid.error();
  // Reap it in the background so it does not linger as a zombie.
  std::thread([p = *pid] { waitpid(p, nullptr, 0); }).detach();
  return Ok();
}

void showFatalMessage(const std::string& title, const std::string& message) {
  if (!haveDisplay() || !onPath("zenity")) return;
  auto pid = spawnDirect({"zenity", "--error", "--no-markup", "--title=" + title, "--text=" + message});
  if (pid) waitpid(*pid, nullptr, 0);
}

}  // namespace platform
