#include "platform/clock.h"

#include <time.h>

namespace platform {

LocalTime localTime(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  // The local calendar fields read as UTC, minus the moment itself.
  lt.utcOffsetSeconds = static_cast<long>(_mkgmtime(&tm) - t);
  return lt;
}

}  // namespace platform
