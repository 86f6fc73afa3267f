#include "platform/sockets.h"

#include <sys/socket.h>

namespace platform {

void setListenSocketOptions(NativeSocket socket) {
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void widenListenBacklog(NativeSocket socket) { listen(static_cast<int>(socket), SOMAXCONN); }

}  // namespace platform
