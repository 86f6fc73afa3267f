#include "platform/sockets.h"

#include <winsock2.h>
#include <windows.h>

namespace platform {

// Windows' SO_REUSEADDR would let another program bind the same port;
// SO_EXCLUSIVEADDRUSE forbids that, and a restart can still bind at once.
void setListenSocketOptions(NativeHandle socket) {
  BOOL yes = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

// Sockets and files are both kernel handles here, and new sockets are
// inheritable unless told otherwise.
void keepFromChildren(NativeHandle handle) {
  SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace platform
