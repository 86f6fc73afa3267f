#include "platform/lifecycle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform {
namespace {

// The handler may only make async-signal-safe calls, so it reaches the
// watcher through this pipe; set while a QuitSignals lives.
int quitPipeWrite = -1;

extern "C" void onQuitSignal(int) {
  const char byte = 1;
  // A full pipe just drops the request: one is already waiting.
  [[maybe_unused]] auto n = write(quitPipeWrite, &byte, 1);
}

void setQuitHandler(void (*handler)(int)) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

struct QuitSignals::State {
  int pipe[2] = {-1, -1};
  std::thread reader;
};

QuitSignals::QuitSignals(std::function<void()> onQuit) : state_(std::make_unique<State>()) {
  if (pipe2(state_->pipe, O_CLOEXEC) != 0) return;
  fcntl(state_->pipe[1], F_SETFL, O_NONBLOCK);
  quitPipeWrite = state_->pipe[1];
  setQuitHandler(onQuitSignal);
  state_->reader = std::thread([fd = state_->pipe[0], onQuit = std::move(onQuit)] {
    char byte;
    while (read(fd, &byte, 1) == 1 && byte == 1) onQuit();
  });
}

QuitSignals::~QuitSignals() {
  if (!state_->reader.joinable()) return;
  setQuitHandler(SIG_DFL);
  const char stop = 0;  // ends the reader without a quit request
  while (write(state_->pipe[1], &stop, 1) < 0) {
  }
  state_->reader.join();
  quitPipeWrite = -1;
  close(state_->pipe[0]);
  close(state_->pipe[1]);
}

void initProcess() {
  signal(SIGPIPE, SIG_IGN);
  // The HTTP front admits up to 1,024 connections besides files, pipes and
  // servers' sockets; the usual soft limit of 1,024 descriptors is too few.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
}

int processId() { return static_cast<int>(getpid()); }

bool processAlive(int pid) {
  // kill() with 0 or a negative id would ask about a whole process group.
  if (pid <= 0) return false;
  return kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace platform
