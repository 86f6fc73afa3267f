#pragma once
#include <functional>

namespace platform {

// Calls `onQuit` (on a thread of its own, never in signal context) for every
// interrupt or termination request the operating system delivers.
void watchQuitSignals(std::function<void()> onQuit);

// Ends the process at once with `code` after flushing standard streams.
// Used at the end of shutdown: request workers may still be running and must
// not see the objects they use destroyed.
[[noreturn]] void exitProcess(int code);

// The operating system's id of this process: no other running process has it.
int processId();

}  // namespace platform

namespace platform {
// Process-wide settings made once at start: a write to a closed socket or
// pipe answers an error instead of killing the program.
void initProcess();
}  // namespace platform
