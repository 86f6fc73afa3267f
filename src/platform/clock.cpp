#include "platform/clock.h"

#include <chrono>

#include "platform/clock_system.h"

namespace platform {

LocalTime localTime(std::time_t t) {
  const std::tm tm = localCalendar(t);
  LocalTime lt;
  lt.year = tm.tm_year + 1900;
  lt.month = tm.tm_mon + 1;
  lt.day = tm.tm_mday;
  lt.hour = tm.tm_hour;
  lt.minute = tm.tm_min;
  lt.second = tm.tm_sec;
  // The local calendar fields read as UTC, less the moment itself.
  using namespace std::chrono;
  const sys_days date = year{lt.year} / lt.month / lt.day;
  const sys_seconds asUTC = date + hours{lt.hour} + minutes{lt.minute} + seconds{lt.second};
  lt.utcOffsetSeconds = static_cast<long>(asUTC.time_since_epoch().count() - t);
  return lt;
}

}  // namespace platform
