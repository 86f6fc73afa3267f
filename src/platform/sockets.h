#pragma once
#include <cstdint>

namespace platform {

// A socket as the system names it: a descriptor, or a Windows SOCKET.
using NativeSocket = std::intptr_t;

// Socket options for a listening socket: the address can be rebound at once
// after a restart, but the port is never shared with another program.
void setListenSocketOptions(NativeSocket socket);

// Raises the queue of connections waiting to be accepted on a socket that
// already listens. A short queue makes a browser's burst of parallel
// connections (or many open console streams) wait for SYN retransmits.
void widenListenBacklog(NativeSocket socket);

}  // namespace platform
