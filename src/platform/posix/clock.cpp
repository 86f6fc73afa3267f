#include "platform/clock.h"

namespace platform {

LocalTime localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  lt.utcOffsetSeconds = tm.tm_gmtoff;
  return lt;
}

}  // namespace platform
