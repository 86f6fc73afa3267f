/*
 * Feeds one stream to up to three hash threads through a ring of kBlocks buffers. update copies
 * bytes into the block at produced_ modulo kBlocks, and flush publishes it. Each worker hashes the
 * blocks in order at its own cursor, and update waits when it would overwrite a block the slowest
 * worker still needs. check must come after the last update: it publishes the partial block, stops
 * and joins the threads, then compares.
 */
#include "dl/digests.h"

#include <algorithm>
#include <cstring>

#include "crypto/digest.h"

namespace dl::internal {

struct DigestSet::Worker {
  Worker(crypto::DigestKind k, std::string want, const char* fail)
      : digest(k), expected(std::move(want)), failText(fail) {}
  crypto::Digest digest;
  std::string expected;  // lower case
  const char* failText;
  size_t cursor = 0;  // blocks hashed; guarded by DigestSet::mu_
  std::string actual;
  std::thread thread;
};

namespace {
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}
}  // namespace

DigestSet::DigestSet(const FetchSpec& expected) {
  auto add = [this](const std::string& want, crypto::DigestKind kind, const char* fail) {
    if (!want.empty()) workers_.push_back(std::make_unique<Worker>(kind, lower(want), fail));
  };
  add(expected.sha1, crypto::DigestKind::SHA1, "SHA-1 校验失败");
  add(expected.sha256, crypto::DigestKind::SHA256, "SHA-256 校验失败");
  add(expected.md5, crypto::DigestKind::MD5, "MD5 校验失败");
  if (workers_.empty()) return;
  blocks_.resize(kBlocks);
  lengths_.resize(kBlocks);
  for (auto& w : workers_) w->thread = std::thread([this, raw = w.get()] { run(*raw); });
}

DigestSet::~DigestSet() { finish(); }

void DigestSet::update(std::string_view bytes) {
  if (workers_.empty()) return;
  while (!bytes.empty()) {
    const size_t slot = produced_ % kBlocks;  // produced_ only changes on this thread
    if (filling_ == 0) {
      std::unique_lock lock(mu_);
      // This is checked only when a block is started. With 16 blocks, produced_ at 20 and the
      // slowest cursor at 4, the slot still holds block 4, so this waits until that worker reaches
      // 5.
      consumed_.wait(lock, [this] {
        size_t slowest = produced_;
        for (const auto& w : workers_) slowest = std::min(slowest, w->cursor);
        return produced_ - slowest < kBlocks;
      });
    }
    if (!blocks_[slot]) blocks_[slot].reset(new char[kBlockSize]);
    const size_t n = std::min(bytes.size(), kBlockSize - filling_);
    std::memcpy(blocks_[slot].get() + filling_, bytes.data(), n);
    filling_ += n;
    bytes.remove_prefix(n);
    if (filling_ == kBlockSize) flush();
  }
}

void DigestSet::flush() {
  if (filling_ == 0) return;
  {
    std::lock_guard lock(mu_);
    // Length and count change together under mu_, so a worker never sees a block without its
    // length.
    lengths_[produced_ % kBlocks] = filling_;
    ++produced_;
  }
  filling_ = 0;
  published_.notify_all();
}

void DigestSet::run(Worker& w) {
  std::unique_lock lock(mu_);
  for (;;) {
    published_.wait(lock, [&] { return w.cursor < produced_ || done_; });
    // Exits only once done_ is set and every published block is hashed.
    if (w.cursor == produced_) break;  // done_ and nothing left
    const size_t slot = w.cursor % kBlocks;
    const std::string_view block(blocks_[slot].get(), lengths_[slot]);
    // Hashing runs unlocked; the slot stays untouched until this cursor passes it.
    lock.unlock();
    w.digest.update(block);
    lock.lock();
    ++w.cursor;
    consumed_.notify_one();
  }
  lock.unlock();
  w.actual = w.digest.hexFinal();
}

void DigestSet::finish() {
  {
    std::lock_guard lock(mu_);
    done_ = true;
  }
  published_.notify_all();
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
}

std::optional<Error> DigestSet::check() {
  flush();
  finish();
  for (const auto& w : workers_)
    if (w->actual != w->expected) return Error{w->failText};
  return std::nullopt;
}

}  // namespace dl::internal
