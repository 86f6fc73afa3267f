#pragma once
// Child processes: a program started directly (never through a shell) with
// its arguments, working directory and environment, a pipe to its standard
// input and one pipe carrying its standard output and error together.
//
// Every child gets a process group of its own and ends when this program
// ends, however it ends: on POSIX the child asks the kernel for SIGKILL when
// its parent dies, and since that fires when the *thread* that forked exits,
// all children are forked by one spawner thread that lives as long as the
// process. On Windows the group is a job object per child that kills its
// processes when this program's handle to it closes. Children put into the
// job (assignToJob) also have their whole process group killed when the
// program exits through exitProcess, even when the child itself has
// already ended (a launcher that forked and left).
//
// Every program the system starts goes through spawn(); the only exception
// to the rules above is a program asked to outlive us (the browser).
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace platform {

struct TreeUsage;  // process_stats.h

struct SpawnSpec {
  std::string program;            // a path, or a bare name looked up in PATH
  std::vector<std::string> args;  // without the program itself; passed as they are
  std::string workDir;            // empty: this program's working directory
  // NAME=value entries; nullopt: this program's own environment.
  std::optional<std::vector<std::string>> env;
  // Killed when it runs longer than this; zero: no limit.
  std::chrono::milliseconds timeLimit{0};
  // Standard error goes nowhere instead of joining the output (a dialog's
  // warnings must not end up in its answer).
  bool discardErrors = false;
};

struct ExitStatus {
  int code = -1;        // the exit code, or -1 when a signal ended it (on Windows a kill exits with 1)
  int signal = 0;       // the ending signal, or 0 (always 0 on Windows)
  bool coreDumped = false;
  bool timedOut = false;  // killed because the time limit passed

  bool success() const { return code == 0; }
  // "exit status 1", "signal: killed", "signal: segmentation fault (core dumped)".
  std::string text() const;
};

class Child {
 public:
  // A child still running is killed (with its process group) and reaped.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const;

  // Writes all of `data` to standard input. Concurrent writers never
  // interleave (this is the process's input lock; take it alone). With a
  // `limit`, a child that does not read its input within it gets a Conflict
  // error (what was written so far stays written); zero waits as long as it takes.
  Result<void> writeInput(std::string_view data, std::chrono::milliseconds limit = std::chrono::milliseconds(0));
  void closeInput();
  // Blocks for the next piece of output; 0 once every writer has closed it.
  Result<size_t> readOutput(char* buf, size_t cap);

  // Ends the child and every process left in its group at once (SIGKILL),
  // also after the child itself has ended.
  void kill();
  ExitStatus wait();
  // nullopt when it is still running after `limit`.
  std::optional<ExitStatus> waitFor(std::chrono::milliseconds limit);
  bool exited() const;

 private:
  friend Result<std::unique_ptr<Child>> spawn(const SpawnSpec& spec);
  // On Windows it reads the child's job.
  friend std::vector<std::optional<TreeUsage>> treeUsage(const std::vector<const Child*>& children);
  struct Impl;  // the system's handles
  explicit Child(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

Result<std::unique_ptr<Child>> spawn(const SpawnSpec& spec);

// Starts `spec` with standard input closed, collects all its output and
// waits for the end (the time limit of `spec` applies).
struct RunResult {
  ExitStatus status;
  std::string output;
};
Result<RunResult> run(const SpawnSpec& spec);

// Starts a program that is meant to outlive this one (the default browser,
// the file manager): not in the job, not ended with us, not awaited.
Result<void> startDetached(const std::string& program, const std::vector<std::string>& args);

// This program's environment as NAME=value entries, in their order.
std::vector<std::string> environment();

// Sets a variable of this program's environment, or removes it (nullopt).
// getenv, environment() and children started afterwards see the change, and
// a new TZ applies to the local time at once.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// The stand-in for a job object. initJob makes the job; assignToJob puts a
// child (with its process group) into it until the Child is destroyed;
// nothing happens before initJob. killJob ends every child in the job with
// its group, and runs from exitProcess.
void initJob();
void assignToJob(Child& child);
void killJob();

}  // namespace platform
