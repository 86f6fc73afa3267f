#pragma once
// The recent output of one child (a server or a tunnel) with live
// subscribers. Lines are numbered as they arrive; the console shows the
// last 3000 of them, and no more than kMaxBytes of text. A subscriber is a
// place in that numbering: it starts at the oldest line shown and reads
// forward, in slices of the size it chooses, everything not yet read.
//
// Lines are stored once and shared with whoever reads them, never copied
// per subscriber. Append never waits for a subscriber: lines a subscriber
// has yet to read stay beyond the window for it, up to kMaxLagBytes of
// them for all subscribers together; one that falls further behind loses
// the oldest of its unread lines, and counts them.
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
  // The window's text: a server printing long lines cannot make the
  // console, or every page that shows it, hold more than this.
  static constexpr size_t kMaxBytes = 4 << 20;
  // A longer line is cut for display, with a note saying so; the server's
  // own log keeps it whole.
  static constexpr size_t kMaxLineBytes = 16 << 10;
  // Kept beyond the window for subscribers that have yet to read it: a
  // couple of seconds of a very busy server. A subscriber further behind
  // than that cannot catch up and loses lines.
  static constexpr size_t kMaxLagBytes = 1 << 20;

  using Line = std::shared_ptr<const std::string>;

  // One subscriber's place in the console.
  class Reader {
   public:
    // Replaces `into` with the lines not yet read, oldest first: as many as
    // there are, or whole lines up to about `maxBytes` (at least one).
    void read(std::vector<Line>& into, size_t maxBytes = SIZE_MAX);
    // Waits up to `limit` for something to read; false when nothing came.
    bool wait(std::chrono::milliseconds limit);
    // Lines that left the console before this reader took them.
    uint64_t lost() const;

   private:
    friend class Console;
    struct State;
    Reader(std::weak_ptr<State> console, uint64_t next, std::function<void()> onNews);
    void notify();

    const std::weak_ptr<State> console_;
    const std::function<void()> onNews_;
    // guarded by the console's lock:
    uint64_t next_;              // number of the next line to read
    uint64_t end_ = UINT64_MAX;  // set at unsubscribing: later lines are not this reader's
    bool armed_ = true;          // the next append wakes this reader
    uint64_t lost_ = 0;
    // guarded by waitMu_:
    std::mutex waitMu_;
    std::condition_variable waitCv_;
    bool news_ = false;
  };

  struct Subscription {
    // Reads the lines shown at the moment of subscribing, then every line
    // appended afterwards, each exactly once.
    std::shared_ptr<Reader> reader;
    std::function<void()> unsubscribe;  // harmless twice, and after the console is gone
  };

  Console();
  // One line; the oldest leave beyond kMaxLines or kMaxBytes.
  void Append(std::string line);
  // Several lines at once (moved out of `lines`), waking each reader once.
  void Append(std::vector<std::string>& lines);
  // `onNews`, when given, is called from the appending thread for the first
  // line after each read, so a reader that drains on every call is woken
  // once per burst rather than once per line.
  Subscription Subscribe(std::function<void()> onNews = {});
  // The lines shown now.
  std::vector<std::string> Lines() const;

 private:
  using State = Reader::State;
  std::shared_ptr<State> state_;
};

// `line` as the console keeps it: cut at kMaxLineBytes (on a character
// boundary) with a note of the whole length.
std::string cutForDisplay(std::string line);

}  // namespace procutil
