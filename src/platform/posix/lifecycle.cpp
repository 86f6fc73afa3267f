#include "platform/lifecycle.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "platform/process.h"

namespace platform {
namespace {

int quitPipe[2] = {-1, -1};

extern "C" void onQuitSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: a full pipe just drops the request.
  [[maybe_unused]] auto n = write(quitPipe[1], &byte, 1);
}

}  // namespace

void watchQuitSignals(std::function<void()> onQuit) {
  if (pipe(quitPipe) != 0) return;
  fcntl(quitPipe[1], F_SETFL, O_NONBLOCK);
  fcntl(quitPipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(quitPipe[1], F_SETFD, FD_CLOEXEC);
  struct sigaction sa = {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::thread([onQuit = std::move(onQuit)] {
    char byte;
    while (read(quitPipe[0], &byte, 1) == 1) onQuit();
  }).detach();
}

void exitProcess(int code) {
  killJob();  // children in the job end with the program, grandchildren included
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

int processId() { return static_cast<int>(getpid()); }

}  // namespace platform

namespace platform {
void initProcess() { signal(SIGPIPE, SIG_IGN); }
}  // namespace platform
