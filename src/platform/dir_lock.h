#pragma once
// One program per data directory: a second one started on the same
// directory must find out and leave instead of running beside the first.
//
// The lock belongs to the operating system, not to a file's contents, so it
// ends with the holder however the program ends (a crash or a kill leaves
// nothing stale behind), and programs started as children never inherit it.
#include <cstdint>
#include <string>

#include "base/result.h"

namespace platform {

class DirectoryLock {
 public:
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();  // releases the lock

 private:
  friend Result<DirectoryLock> lockDirectory(const std::string& dir);
  explicit DirectoryLock(std::intptr_t handle) : handle_(handle) {}
  void release();

  std::intptr_t handle_;  // the system's handle of the open lock file (a descriptor or a HANDLE); -1 once moved from
};

// Takes the exclusive lock of `dir` (through a lock file in it) without
// waiting. While another holder exists, in this program or another, the
// error is "数据目录已被另一个 Kestrelix 使用: <dir>".
Result<DirectoryLock> lockDirectory(const std::string& dir);

}  // namespace platform
