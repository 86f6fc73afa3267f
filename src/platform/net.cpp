/*
 * Gives meaning to the raw address bytes each system supplies. Text is parsed as IPv4 first and as
 * IPv6 only if that fails. An IPv4-mapped IPv6 address is unwrapped to its four IPv4 bytes, so the
 * loopback test and the interface list treat it like plain IPv4.
 */
#include "platform/net.h"

#include <algorithm>
#include <cstdio>

#include "platform/net_system.h"

namespace platform {
namespace {

using IPv4 = std::array<std::uint8_t, 4>;

// The IPv4 address `a` is, or carries in IPv4-mapped form (::ffff:a.b.c.d).
std::optional<IPv4> ipv4Of(const IPAddress& a) {
  const auto& b = a.bytes;
  if (a.v6) {
    constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (!std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), b.begin())) return std::nullopt;
    return IPv4{b[12], b[13], b[14], b[15]};
  }
  return IPv4{b[0], b[1], b[2], b[3]};
}

std::optional<IPAddress> parseIP(const std::string& text) {
  IPAddress a;
  // When the IPv4 parse fails, v6 is set before the second try so that ipv4Of reads the result as
  // sixteen bytes.
  if (parseAddressBytes(text, false, a.bytes.data())) return a;
  a.v6 = true;
  if (parseAddressBytes(text, true, a.bytes.data())) return a;
  return std::nullopt;
}

bool isLoopbackV4(const IPv4& a) { return a[0] == 127; }

std::string dotted(const IPv4& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return text;
}

}  // namespace

bool isLoopbackIP(const std::string& ip) {
  const auto address = parseIP(ip);
  if (!address) return false;
  if (const auto v4 = ipv4Of(*address)) return isLoopbackV4(*v4);
  constexpr std::array<std::uint8_t, 16> kLoopbackV6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // Mapped IPv4 forms were already decided above, so only a true IPv6 address is compared here,
  // and it must equal ::1 exactly.
  return address->bytes == kLoopbackV6;
}

std::vector<std::string> localIPv4Addresses() {
  std::vector<std::string> out;
  for (const IPAddress& address : interfaceAddresses())
    if (const auto v4 = ipv4Of(address); v4 && !isLoopbackV4(*v4)) out.push_back(dotted(*v4));
  return out;
}

}  // namespace platform
