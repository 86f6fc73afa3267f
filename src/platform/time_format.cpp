#include "platform/time_format.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"

namespace platform {

// Formats a time point as an RFC 3339 string in local time, splitting it into whole seconds and
// nanoseconds before formatting each part.
std::string formatRFC3339Nano(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  long long secs = ns / 1'000'000'000;
  long long frac = ns % 1'000'000'000;
  // Division truncates toward zero, so -1 ns gives secs 0 and frac -1; this turns that into secs
  // -1 and frac 999999999.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  const platform::LocalTime lt = platform::localTime(static_cast<std::time_t>(secs));
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", lt.year, lt.month, lt.day, lt.hour,
                        lt.minute, lt.second);
  std::string out(buf, static_cast<size_t>(n));
  if (frac != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09lld", frac);
    std::string f(digits);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  const long off = lt.utcOffsetSeconds;
  if (off == 0) return out + "Z";
  const long a = std::labs(off);
  // An offset of -19800 s prints "-05:30"; any leftover seconds of the offset are dropped.
  n = std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a / 60) % 60);
  out.append(buf, static_cast<size_t>(n));
  return out;
}

}  // namespace platform
