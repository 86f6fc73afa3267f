/*
 * Starts min(count, limit) jthreads that pull indices from a shared atomic counter; they are
 * joined when the vector is destroyed at return.
 */
#include "java/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace java {

void runBounded(size_t count, size_t limit, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::vector<std::jthread> workers;
  for (size_t w = 0; w < std::min(count, limit); ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < count;) job(i);
    });
}

}  // namespace java
