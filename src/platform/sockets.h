#pragma once

namespace platform {

// Socket options for a listening socket: the address can be rebound at once
// after a restart, but the port is never shared with another program.
void setListenSocketOptions(int socket);

}  // namespace platform
