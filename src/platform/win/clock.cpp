/*
 * Breaks a time_t into local calendar fields with localtime_s.
 */
#include "platform/clock_system.h"

#include <time.h>

namespace platform {

std::tm localCalendar(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

}  // namespace platform
