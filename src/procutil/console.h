#pragma once
// The recent output of one child (a server or a tunnel) with live
// subscribers. Lines are numbered as they arrive; the console shows the
// last 3000, and a subscriber is a place in that numbering that reads
// everything appended since its last read in one go. Append never waits for
// a subscriber: lines a subscriber has yet to read stay beyond the 3000 for
// it, up to kMaxLag of them; one that falls further behind loses the oldest
// of its unread lines, and counts them.
//
// Locks: the console's lock is taken alone. A reader's wait lock is taken
// either alone or inside the console's lock, never the other way round.
// Wake-ups run outside both.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace procutil {

class Console {
 public:
  static constexpr size_t kMaxLines = 3000;
  // About 50 ms of a server printing as fast as it can: a reader that keeps
  // up never loses a line to a scheduling hiccup.
  static constexpr size_t kMaxLag = 65536;

  // One subscriber's place in the console.
  class Reader {
   public:
    // Replaces `into` with the lines appended since the last read, oldest
    // first; the strings' storage is reused from one read to the next.
    void read(std::vector<std::string>& into);
    // Waits up to `limit` for something to read; false when nothing came.
    bool wait(std::chrono::milliseconds limit);
    // Lines that left the buffer before this reader took them.
    uint64_t lost() const;

   private:
    friend class Console;
    struct State;
    Reader(std::weak_ptr<State> console, uint64_t next, std::function<void()> onNews);
    void notify();

    const std::weak_ptr<State> console_;
    const std::function<void()> onNews_;
    // guarded by the console's lock:
    uint64_t next_;      // number of the next line to read
    uint64_t end_ = UINT64_MAX;  // set at unsubscribing: later lines are not this reader's
    bool armed_ = true;  // the next append wakes this reader
    uint64_t lost_ = 0;
    // guarded by waitMu_:
    std::mutex waitMu_;
    std::condition_variable waitCv_;
    bool news_ = false;
  };

  struct Subscription {
    std::vector<std::string> backlog;  // the buffer at the moment of subscribing
    std::shared_ptr<Reader> reader;    // every line appended afterwards
    std::function<void()> unsubscribe;  // harmless twice, and after the console is gone
  };

  Console();
  // One line; drops the oldest beyond kMaxLines.
  void Append(std::string line);
  // Several lines at once (moved out of `lines`), waking each reader once.
  void Append(std::vector<std::string>& lines);
  // Backlog and reader are taken together, so each line reaches the
  // subscriber exactly once: in the backlog or through the reader.
  // `onNews`, when given, is called from the appending thread for the first
  // line after each read, so a reader that drains on every call is woken
  // once per burst rather than once per line.
  Subscription Subscribe(std::function<void()> onNews = {});
  std::vector<std::string> Lines() const;

 private:
  using State = Reader::State;
  std::shared_ptr<State> state_;
};

}  // namespace procutil
