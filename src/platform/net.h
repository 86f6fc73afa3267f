#pragma once
#include <string>
#include <vector>

namespace platform {

// Whether `ip` (IPv4 or IPv6 text, no port) is a loopback address:
// 127.0.0.0/8, ::1, or 127.x in IPv4-mapped form. False when it does not parse.
bool isLoopbackIP(const std::string& ip);

// The machine's IPv4 interface addresses other than loopback (IPv4-mapped
// IPv6 ones included, in dotted form), in the order the system lists them.
std::vector<std::string> localIPv4Addresses();

// This machine's host name as the system reports it; empty when unknown.
std::string hostName();

}  // namespace platform
