/*
 * Each call builds one line, a local-time stamp plus the text plus a newline, and writes and
 * flushes it to standard error.
 */
#include "platform/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace platform {

void logLine(std::string_view text) {
  const platform::LocalTime t = platform::localTime(std::time(nullptr));
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string line = stamp;
  line += text;
  line += '\n';
  // The line is built before locking, so callers contend only for the write and flush, and lines
  // from different threads never interleave.
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
