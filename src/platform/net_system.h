#pragma once
// For the implementations of net.h only: what each system supplies, as
// address bytes whose meaning net.cpp decides once for every system.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// An IPv4 or IPv6 address in network byte order; an IPv4 one fills the
// first four bytes.
struct IPAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
};

// The system's inet_pton: writes the address that `text` spells to `out`
// (16 bytes for IPv6, 4 for IPv4); false when it spells none of that family.
bool parseAddressBytes(const std::string& text, bool v6, std::uint8_t* out);

// The IPv4 and IPv6 addresses of the machine's network interfaces, in the
// order the system lists them.
std::vector<IPAddress> interfaceAddresses();

}  // namespace platform
