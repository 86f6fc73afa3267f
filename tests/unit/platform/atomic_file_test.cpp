#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fixtures/sandbox.h"

namespace {

using testing_support::Sandbox;

// Threads saving one file at once: each save succeeds, a reader only ever
// finds one whole version, and no temporary file is left.
TEST(AtomicFile, ConcurrentWritersNeverExposeAPartialFile) {
  Sandbox box;
  const std::string path = box.file("config.json");
  constexpr int kWriters = 4, kWrites = 30;
  constexpr size_t kSize = 256 * 1024;
  std::vector<std::string> versions;
  for (int w = 0; w < kWriters; ++w) versions.emplace_back(kSize, static_cast<char>('a' + w));
  ASSERT_TRUE(platform::writeFileAtomic(path, versions[0]).ok());

  std::atomic<int> writersLeft{kWriters}, failedWrites{0}, reads{0};
  std::vector<std::string> torn;
  {
    std::jthread reader([&] {
      while (writersLeft > 0) {
        auto got = platform::readFile(path);
        ++reads;
        const bool whole = got && got->size() == kSize && *got == std::string(kSize, got->front());
        if (!whole && torn.size() < 5)
          torn.push_back(got ? std::to_string(got->size()) + " bytes" : got.error().message);
      }
    });
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        for (int i = 0; i < kWrites; ++i)
          if (!platform::writeFileAtomic(path, versions[w])) ++failedWrites;
        --writersLeft;
      });
  }
  EXPECT_EQ(failedWrites, 0);
  EXPECT_EQ(torn, std::vector<std::string>{});
  EXPECT_GT(reads, 0);
  EXPECT_EQ(box.list(), std::vector<std::string>{"config.json"});
}

}  // namespace
