#pragma once
#include <cstddef>
#include <functional>

namespace java {

// Runs job(0) … job(count - 1) with at most `limit` of them at a time, each
// index exactly once, and returns when all have finished.
void runBounded(size_t count, size_t limit, const std::function<void(size_t)>& job);

}  // namespace java
