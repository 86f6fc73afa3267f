#pragma once
// A moment as files store it: an instant plus the zone offset it was written
// in, so it can be shown in the wall-clock time of that zone. The default is
// the zero time, 0001-01-01T00:00:00Z, which files without a time read as.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Timestamp {
  std::chrono::sys_seconds seconds{std::chrono::sys_days{std::chrono::year{1} / 1 / 1}};
  int32_t nanos = 0;              // 0 … 999,999,999
  int32_t offsetSeconds = 0;      // east of UTC

  bool isZero() const { return *this == Timestamp{}; }
  // Earlier instants first, whatever the offsets.
  auto operator<=>(const Timestamp& other) const {
    if (auto c = seconds <=> other.seconds; c != 0) return c;
    return nanos <=> other.nanos;
  }
  bool operator==(const Timestamp& other) const = default;
};

// RFC 3339: "2024-05-01T13:45:10.123+08:00" or "…Z"; a lower-case t or z
// and up to nine fractional digits are accepted. Nothing else is.
std::optional<Timestamp> parseRFC3339(std::string_view text);
// The inverse: fractional digits only as many as needed, "Z" for offset 0.
std::string formatRFC3339(const Timestamp& t);
// "2025-03-01 14:05": the wall-clock minute in the stored offset.
std::string formatWallMinute(const Timestamp& t);
