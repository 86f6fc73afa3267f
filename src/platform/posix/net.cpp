/*
 * Supplies the POSIX side of net.cpp: inet_pton parses address text, getifaddrs lists interface
 * addresses as raw network-order bytes, and gethostname gives the host name.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

#include "platform/net_system.h"

namespace platform {

bool parseAddressBytes(const std::string& text, bool v6, std::uint8_t* out) {
  return inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), out) == 1;
}

std::vector<IPAddress> interfaceAddresses() {
  std::vector<IPAddress> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // Entries without an address are skipped, and so are families other than IPv4 and IPv6, such
    // as link-layer entries.
    if (!it->ifa_addr) continue;
    IPAddress a;
    if (it->ifa_addr->sa_family == AF_INET) {
      std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, 4);
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      a.v6 = true;
      std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr, 16);
    } else {
      continue;
    }
    out.push_back(a);
  }
  freeifaddrs(list);
  return out;
}

std::string hostName() {
  char name[256] = {};
  // One byte is held back and the buffer starts zeroed, so the name stays terminated even when it
  // is truncated.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace platform
