#pragma once
#include <chrono>
#include <string>

namespace platform {

// RFC 3339 in the local time zone with as many fractional-second digits as
// needed (none, up to 9, trailing zeros dropped), e.g.
// 2024-05-01T13:45:10.1234567+08:00; a zero offset is written "Z".
std::string formatRFC3339Nano(std::chrono::system_clock::time_point t);

}  // namespace platform
