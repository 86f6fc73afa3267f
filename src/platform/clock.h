#pragma once
#include <ctime>

namespace platform {

// A moment in the local time zone: its calendar fields and the zone's
// offset from UTC at that moment (east positive).
struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  long utcOffsetSeconds = 0;
};

LocalTime localTime(std::time_t t);

}  // namespace platform
