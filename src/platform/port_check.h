#pragma once
namespace platform {

// Whether a TCP listener could take `port` on every interface right now
// (one is opened and closed at once).
bool tcpPortFree(int port);

}  // namespace platform
