#include "platform/sockets.h"

#include <sys/socket.h>

namespace platform {

void setListenSocketOptions(int socket) {
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void widenListenBacklog(int socket) { listen(socket, SOMAXCONN); }

}  // namespace platform
