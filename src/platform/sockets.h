#pragma once
#include <cstdint>

namespace platform {

// A socket as the system names it: a descriptor, or a Windows SOCKET.
using NativeSocket = std::intptr_t;

// Socket options for a listening socket: the address can be rebound at once
// after a restart, but the port is never shared with another program.
void setListenSocketOptions(NativeSocket socket);

// Keeps a socket or an open file out of child programs: the console of a
// game server must not hold the web port or a client's connection open.
void keepFromChildren(NativeSocket handle);

}  // namespace platform
