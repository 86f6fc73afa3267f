#include "platform/memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace platform {

std::optional<PhysicalMemory> physicalMemory() {
  std::ifstream in("/proc/meminfo");
  if (!in) return std::nullopt;
  PhysicalMemory mem;
  bool haveTotal = false, haveAvail = false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    uint64_t kib = 0;
    if (!(fields >> key >> kib)) continue;
    if (key == "MemTotal:") mem.totalBytes = kib * 1024, haveTotal = true;
    if (key == "MemAvailable:") mem.availableBytes = kib * 1024, haveAvail = true;
  }
  if (!haveTotal || !haveAvail) return std::nullopt;
  return mem;
}

}  // namespace platform
