#include "platform/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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

// Closing the last descriptor of the open file ends the flock.
void DirectoryLock::release() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<DirectoryLock> lockDirectory(const std::string& dir) {
  const std::string path = dir + "/" + kLockFileName;
  // Close-on-exec: a game server started later must not keep the lock alive
  // after this program has ended.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error{"无法锁定数据目录 " + dir + ": " + std::strerror(errno)};
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return Error{"数据目录已被另一个 Kestrelix 使用: " + dir};
    return Error{"无法锁定数据目录 " + dir + ": " + std::strerror(err)};
  }
  return DirectoryLock(fd);
}

}  // namespace platform
