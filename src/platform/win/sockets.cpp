#include "platform/sockets.h"

#include <winsock2.h>

namespace platform {

// Windows' SO_REUSEADDR would let another program bind the same port;
// SO_EXCLUSIVEADDRUSE forbids that, and a restart can still bind at once.
void setListenSocketOptions(NativeSocket socket) {
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

void widenListenBacklog(NativeSocket socket) { listen(static_cast<SOCKET>(socket), SOMAXCONN); }

}  // namespace platform
