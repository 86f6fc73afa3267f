#pragma once
// For the implementations of clock.h only: the system's thread-safe
// localtime.
#include <ctime>

namespace platform {

std::tm localCalendar(std::time_t t);

}  // namespace platform
