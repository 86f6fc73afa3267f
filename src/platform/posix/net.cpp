#include "platform/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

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
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    if (it->ifa_addr->sa_family == AF_INET) {
      const in_addr& a = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
      if (!isLoopbackV4(a)) out.push_back(dotted(a));
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr;
      if (IN6_IS_ADDR_V4MAPPED(&a6) && !isLoopbackV4(mappedV4(a6))) out.push_back(dotted(mappedV4(a6)));
    }
  }
  freeifaddrs(list);
  return out;
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace platform
