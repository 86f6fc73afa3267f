#pragma once
// The Forge and NeoForge installers: run with retries, their output in the
// creation's log, and what they leave behind turned into a launch target.
#include <chrono>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "tasks/task.h"

namespace inst {

struct InstallerRun {
  std::string java;           // the executable
  std::string dir;            // the instance directory, where the installer file lies
  std::string installerFile;  // its name in `dir`
  std::string mirrorMaven;    // the mirror's Maven base address; empty: the official sources only
  std::chrono::milliseconds limit{0};  // one run; the process is killed after it
};

// One run: every non-empty output line goes to the task's log as
// "[安装器] <line>". The process is killed when `ctx` ends.
Result<void> runInstallerOnce(const Context& ctx, tasks::Task& task, const InstallerRun& run);
// Up to three runs, `retryWait` before the second and the third.
Result<void> runInstaller(const Context& ctx, tasks::Task& task, const InstallerRun& run,
                          std::chrono::milliseconds retryWait);

// What the installer produced, as a launch target, first match wins: the
// Forge, then the NeoForge argument files (unix_args.txt before
// win_args.txt where a POSIX shell starts servers), as "args:<path with />";
// then the first forge-*.jar in `dir` that is not an installer, as "jar:<name>".
Result<std::string> locateLaunchTarget(const std::string& dir);

}  // namespace inst
