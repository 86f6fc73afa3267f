/*
 * Converts a time_t to local calendar fields with localtime_r, which writes into a caller-owned
 * struct.
 */
#include "platform/clock_system.h"

namespace platform {

std::tm localCalendar(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace platform
