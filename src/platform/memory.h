#pragma once
#include <cstdint>
#include <optional>

namespace platform {

struct PhysicalMemory {
  uint64_t totalBytes = 0;
  uint64_t availableBytes = 0;
};

// Empty when the system cannot tell.
std::optional<PhysicalMemory> physicalMemory();

}  // namespace platform
