/*
 * Reports total and available physical memory, or nothing when GlobalMemoryStatusEx fails.
 */
#include "platform/memory.h"

#include <windows.h>

namespace platform {

std::optional<PhysicalMemory> physicalMemory() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return PhysicalMemory{status.ullTotalPhys, status.ullAvailPhys};
}

}  // namespace platform
