#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <optional>

namespace platform {
namespace {

bool isLoopbackV4(const in_addr& a) { return (ntohl(a.s_addr) >> 24) == 127; }

std::string dotted(const in_addr& a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

in_addr mappedV4(const in6_addr& a6) {
  in_addr a;
  std::memcpy(&a.s_addr, a6.s6_addr + 12, 4);
  return a;
}

// What the adapter list reports for one unicast address: its IPv4 form
// when it has one that is not loopback.
std::optional<std::string> lanIPv4(const SOCKADDR* addr) {
  if (addr->sa_family == AF_INET) {
    const in_addr& a = reinterpret_cast<const sockaddr_in*>(addr)->sin_addr;
    if (!isLoopbackV4(a)) return dotted(a);
  } else if (addr->sa_family == AF_INET6) {
    const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a6) && !isLoopbackV4(mappedV4(a6))) return dotted(mappedV4(a6));
  }
  return std::nullopt;
}

}  // namespace

bool isLoopbackIP(const std::string& ip) {
  in_addr a4;
  if (inet_pton(AF_INET, ip.c_str(), &a4) == 1) return isLoopbackV4(a4);
  in6_addr a6;
  if (inet_pton(AF_INET6, ip.c_str(), &a6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&a6) && isLoopbackV4(mappedV4(a6));
}

std::vector<std::string> localIPv4Addresses() {
  std::vector<std::string> out;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buf;
  ULONG status;
  do {  // the list can grow between the two calls
    buf.resize(size);
    status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  } while (status == ERROR_BUFFER_OVERFLOW);
  if (status != NO_ERROR) return out;
  for (auto* ad = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); ad; ad = ad->Next)
    for (auto* u = ad->FirstUnicastAddress; u; u = u->Next)
      if (auto ip = lanIPv4(u->Address.lpSockaddr)) out.push_back(*ip);
  return out;
}

}  // namespace platform
