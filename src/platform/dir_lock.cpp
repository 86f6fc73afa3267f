#include "platform/dir_lock.h"

#include <utility>

#include "platform/dir_lock_system.h"
#include "platform/paths.h"

namespace platform {
namespace {

constexpr const char* kLockFileName = ".kestrelix.lock";

}  // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { release(); }

void DirectoryLock::release() {
  if (handle_ != -1) unlockFile(handle_);
  handle_ = -1;
}

// A game server started later must not keep the lock alive after this
// program has ended, hence a lock file no child inherits.
Result<DirectoryLock> lockDirectory(const std::string& dir) {
  const FileLockAttempt attempt = lockFile(dir + kPathSeparator + kLockFileName);
  if (attempt.heldElsewhere) return Error{"数据目录已被另一个 Kestrelix 使用: " + dir};
  if (attempt.handle == -1) return Error{"无法锁定数据目录 " + dir + ": " + attempt.error};
  return DirectoryLock(attempt.handle);
}

}  // namespace platform
