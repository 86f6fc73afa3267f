#pragma once
// What a child and everything it started use: CPU time so far and memory
// resident now. On Linux that is the child with its descendants as /proc
// shows them; on Windows it is the child's job, which holds them all (and
// counts the CPU time of those that have already ended).
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/process.h"

namespace platform {

struct TreeUsage {
  std::chrono::nanoseconds cpu{0};  // user and system time of the whole tree so far
  uint64_t residentBytes = 0;       // memory in RAM now (working sets on Windows)
};

// One reading per child, in the order given; empty for a child that could
// not be read (it has ended meanwhile). The system's process table is read
// once for all of them, so sampling many servers costs one pass.
std::vector<std::optional<TreeUsage>> treeUsage(const std::vector<const Child*>& children);

}  // namespace platform
