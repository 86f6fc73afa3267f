#pragma once
#include <cstdint>
#include <type_traits>

namespace platform {

// A socket or an open file as the system names it: a descriptor, or a
// Windows SOCKET or HANDLE.
using NativeHandle = std::intptr_t;

// What a library hands out as a socket or file (an int, a SOCKET, a HANDLE)
// as a NativeHandle.
template <class Handle>
NativeHandle nativeHandle(Handle handle) {
  if constexpr (std::is_pointer_v<Handle>) {
    return reinterpret_cast<NativeHandle>(handle);
  } else {
    return static_cast<NativeHandle>(handle);
  }
}

// Socket options for a listening socket: the address can be rebound at once
// after a restart, but the port is never shared with another program.
void setListenSocketOptions(NativeHandle socket);

// Keeps a socket or an open file out of child programs: the console of a
// game server must not hold the web port or a client's connection open.
void keepFromChildren(NativeHandle handle);

}  // namespace platform
