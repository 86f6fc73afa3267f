#include "platform/lifecycle.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/text.h"

namespace platform {
namespace {

// Windows calls the console handler on a thread of its own; it hands the
// request to the watcher through this. Set while a QuitSignals lives.
struct QuitChannel {
  std::mutex mu;
  std::condition_variable cv;
  int pending = 0;      // guarded by mu
  bool closing = false;  // guarded by mu: the QuitSignals is being destroyed
};
QuitChannel* channel = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
  QuitChannel* ch = channel;
  if (!ch) return FALSE;
  {
    std::lock_guard lock(ch->mu);
    if (ch->pending == 0) ++ch->pending;  // one waiting request is enough
  }
  ch->cv.notify_one();
  // For Ctrl+C and Ctrl+Break the program goes on. For a closed console,
  // log-off or shut-down Windows ends the process as soon as the handler
  // returns, so it waits here while the program tears down and exits.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

struct QuitSignals::State {
  QuitChannel channel;
  std::thread watcher;
};

QuitSignals::QuitSignals(std::function<void()> onQuit) : state_(std::make_unique<State>()) {
  channel = &state_->channel;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  state_->watcher = std::thread([ch = &state_->channel, onQuit = std::move(onQuit)] {
    std::unique_lock lock(ch->mu);
    for (;;) {
      ch->cv.wait(lock, [ch] { return ch->pending > 0 || ch->closing; });
      if (ch->closing) return;
      ch->pending = 0;
      lock.unlock();
      onQuit();
      lock.lock();
    }
  });
}

QuitSignals::~QuitSignals() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  channel = nullptr;
  {
    std::lock_guard lock(state_->channel.mu);
    state_->channel.closing = true;
  }
  state_->channel.cv.notify_one();
  state_->watcher.join();
}

// Logs and consoles speak UTF-8, and a crash shows no dialog that would
// wait for a user who may not be there.
void initProcess() {
  SetConsoleOutputCP(CP_UTF8);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

int processId() { return static_cast<int>(GetCurrentProcessId()); }

bool processAlive(int pid) {
  if (pid <= 0) return false;
  win::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  // An id that names no process is refused as an invalid parameter; any
  // other refusal (access denied) is a process that exists.
  if (!process.valid()) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  return !GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
}

}  // namespace platform
