/*
 * Sets socket options for listeners and marks descriptors close-on-exec.
 */
#include "platform/sockets.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace platform {

void setListenSocketOptions(NativeHandle socket) {
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void keepFromChildren(NativeHandle handle) {
  const int fd = static_cast<int>(handle);
  // Reads the flags first so that setting FD_CLOEXEC keeps the others.
  const int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

}  // namespace platform
