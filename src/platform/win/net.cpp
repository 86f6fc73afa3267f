/*
 * Lists the unicast IPv4 and IPv6 addresses of every adapter, parses address text and reads the
 * DNS host name, using the IP helper and Winsock calls.
 */
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <iterator>

#include "platform/net_system.h"
#include "platform/win/text.h"

namespace platform {
namespace {

// The IPv4 or IPv6 address in a unicast entry of the adapter list.
std::optional<IPAddress> addressOf(const SOCKADDR* addr) {
  IPAddress a;
  if (addr->sa_family == AF_INET) {
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, 4);
  } else if (addr->sa_family == AF_INET6) {
    a.v6 = true;
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, 16);
  } else {
    // Any other family gives nothing, so the caller skips that entry.
    return std::nullopt;
  }
  return a;
}

}  // namespace

bool parseAddressBytes(const std::string& text, bool v6, std::uint8_t* out) {
  // inet_pton returns 1 only for valid text; out must hold 4 bytes for IPv4 and 16 for IPv6.
  return inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), out) == 1;
}

std::vector<IPAddress> interfaceAddresses() {
  std::vector<IPAddress> out;
  // On overflow the call stores the needed size in size, and the loop retries with that size.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buf;
  ULONG status;
  do {  // the list can grow between the two calls
    buf.resize(size);
    status = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  } while (status == ERROR_BUFFER_OVERFLOW);
  // Any other status, including having no addresses, gives an empty list.
  if (status != NO_ERROR) return out;
  for (auto* ad = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); ad; ad = ad->Next)
    for (auto* u = ad->FirstUnicastAddress; u; u = u->Next)
      if (auto a = addressOf(u->Address.lpSockaddr)) out.push_back(*a);
  return out;
}

// The name other machines resolve, without the domain (as gethostname).
std::string hostName() {
  wchar_t name[256];
  DWORD size = std::size(name);
  // A name longer than the buffer makes the call fail, which gives an empty string.
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
  return win::narrow({name, size});
}

}  // namespace platform
