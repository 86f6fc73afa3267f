#pragma once
#include <functional>
#include <memory>

namespace platform {

// Process-wide settings made once at start: a write to a closed socket or
// pipe answers an error instead of killing the program, and the program may
// open as many files and sockets as the system allows it.
void initProcess();

// While it lives, calls `onQuit` (on a thread of its own, never in signal
// context) for every interrupt or termination request the operating system
// delivers. One at a time; destroying it restores the default handling.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void()> onQuit);
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The operating system's id of this process: no other running process has it.
int processId();

// Whether a process with id `pid` exists now (one that ended but was not
// yet reaped still does). Only "no" is certain: the id may belong to a
// later program than the one it was taken from, and a process that may not
// be asked about counts as running.
bool processAlive(int pid);

// Ends the process at once with `code` after flushing standard streams and
// killing the children in the job. For the paths that cannot tear down in
// order (a fatal start-up error, a second interrupt during shutdown).
[[noreturn]] void exitProcess(int code);

}  // namespace platform
