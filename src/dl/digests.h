#pragma once
// The digest set of a download: SHA-1, SHA-256 and MD5 of one stream of
// bytes, each on a worker thread of its own so that hashing overlaps the
// network and the disk instead of adding to them. Only the digests a
// FetchSpec asks for are computed; the verdict is the same.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "dl/fetch.h"

namespace dl::internal {

class DigestSet {
 public:
  explicit DigestSet(const FetchSpec& expected);
  ~DigestSet();
  DigestSet(const DigestSet&) = delete;
  DigestSet& operator=(const DigestSet&) = delete;

  bool any() const { return !workers_.empty(); }
  // Copies `bytes` for the workers; waits only while every block is still
  // being hashed.
  void update(std::string_view bytes);
  // Waits for the workers, then compares in the order SHA-1, SHA-256, MD5
  // (letter case ignored); the first mismatch is the answer. Call once.
  std::optional<Error> check();

 private:
  struct Worker;
  void flush();
  void run(Worker& w);
  void finish();

  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kBlocks = 16;  // allocated as first needed

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> lengths_;  // of each block; guarded by mu_ once published
  size_t filling_ = 0;           // bytes in the block being filled (producer only)

  std::mutex mu_;
  std::condition_variable published_, consumed_;
  // guarded by mu_:
  size_t produced_ = 0;  // blocks handed to the workers
  bool done_ = false;

  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace dl::internal
