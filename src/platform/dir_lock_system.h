#pragma once
// For the implementations of dir_lock.h only: the system's lock file.
#include <cstdint>
#include <string>

namespace platform {

struct FileLockAttempt {
  std::intptr_t handle = -1;  // the open, locked file; -1 when the lock was not taken
  bool heldElsewhere = false;  // another open file holds the lock
  std::string error;           // the system's reason otherwise
};

// Opens `path` (creating it) so that child programs never inherit it, and
// takes its exclusive lock without waiting.
FileLockAttempt lockFile(const std::string& path);

// Closes a handle of lockFile, which ends its lock.
void unlockFile(std::intptr_t handle);

}  // namespace platform
