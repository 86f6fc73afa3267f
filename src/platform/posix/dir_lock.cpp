#include "platform/dir_lock_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

// A flock belongs to the open file: a second open of the same file, in
// this program or another, cannot take it.
FileLockAttempt lockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return {-1, false, std::strerror(errno)};
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return {fd, false, ""};
  const int err = errno;
  close(fd);
  return {-1, err == EWOULDBLOCK, std::strerror(err)};
}

// Closing the last descriptor of the open file ends the flock.
void unlockFile(std::intptr_t handle) { close(static_cast<int>(handle)); }

}  // namespace platform
