#include "base/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

// Prefixes a local "YYYY/MM/DD HH:MM:SS " stamp and writes the whole line under one mutex,
// flushing it, so lines from several threads never interleave.
void logLine(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line = stamp;
  line += text;
  line += '\n';
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}
