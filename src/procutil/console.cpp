#include "procutil/console.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace procutil {

struct Console::Reader::State {
  mutable std::mutex mu;
  // guarded by mu:
  std::deque<std::string> kept;  // lines first .. appended-1
  uint64_t first = 0;
  uint64_t appended = 0;  // number of the next line
  std::vector<std::shared_ptr<Reader>> readers;

  // Where the console's own window of kMaxLines begins.
  uint64_t shownFrom() const { return std::max(first, appended - std::min<uint64_t>(appended, kMaxLines)); }
  const std::string& line(uint64_t n) const { return kept[static_cast<size_t>(n - first)]; }

  void add(std::string&& text) {
    kept.push_back(std::move(text));
    ++appended;
  }

  // Drops what neither the window nor a reader within kMaxLag still needs.
  void trim() {
    uint64_t keepFrom = appended - std::min<uint64_t>(appended, kMaxLines);
    for (const auto& reader : readers) keepFrom = std::min(keepFrom, reader->next_);
    keepFrom = std::max(keepFrom, appended - std::min<uint64_t>(appended, kMaxLag));
    while (first < keepFrom) {
      kept.pop_front();
      ++first;
    }
  }

  // The readers to wake for lines just added; each is woken once until it reads again.
  std::vector<std::shared_ptr<Reader>> takeArmed() {
    std::vector<std::shared_ptr<Reader>> armed;
    for (const auto& reader : readers)
      if (std::exchange(reader->armed_, false)) armed.push_back(reader);
    return armed;
  }
};

Console::Reader::Reader(std::weak_ptr<State> console, uint64_t next, std::function<void()> onNews)
    : console_(std::move(console)), onNews_(std::move(onNews)), next_(next) {}

void Console::Reader::notify() {
  {
    std::lock_guard lock(waitMu_);
    news_ = true;
  }
  waitCv_.notify_all();
  if (onNews_) onNews_();
}

void Console::Reader::read(std::vector<std::string>& into) {
  const auto state = console_.lock();
  if (!state) {
    into.clear();
    return;
  }
  std::lock_guard lock(state->mu);
  {
    std::lock_guard waitLock(waitMu_);
    news_ = false;
  }
  const uint64_t last = std::min(state->appended, end_);
  if (next_ < state->first) {
    lost_ += std::min(state->first, last) - next_;
    next_ = state->first;
  }
  into.resize(next_ < last ? static_cast<size_t>(last - next_) : 0);
  for (auto& line : into) line = state->line(next_++);
  armed_ = true;
  state->trim();
}

bool Console::Reader::wait(std::chrono::milliseconds limit) {
  std::unique_lock lock(waitMu_);
  return waitCv_.wait_for(lock, limit, [this] { return news_; });
}

uint64_t Console::Reader::lost() const {
  const auto state = console_.lock();
  if (!state) return lost_;
  std::lock_guard lock(state->mu);
  return lost_;
}

Console::Console() : state_(std::make_shared<State>()) {}

void Console::Append(std::string line) {
  std::vector<std::shared_ptr<Reader>> toWake;
  {
    std::lock_guard lock(state_->mu);
    state_->add(std::move(line));
    state_->trim();
    toWake = state_->takeArmed();
  }
  for (const auto& reader : toWake) reader->notify();
}

void Console::Append(std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::vector<std::shared_ptr<Reader>> toWake;
  {
    std::lock_guard lock(state_->mu);
    for (auto& line : lines) state_->add(std::move(line));
    state_->trim();
    toWake = state_->takeArmed();
  }
  lines.clear();
  for (const auto& reader : toWake) reader->notify();
}

Console::Subscription Console::Subscribe(std::function<void()> onNews) {
  Subscription sub;
  {
    std::lock_guard lock(state_->mu);
    for (uint64_t n = state_->shownFrom(); n < state_->appended; ++n) sub.backlog.push_back(state_->line(n));
    sub.reader.reset(new Reader(state_, state_->appended, std::move(onNews)));
    state_->readers.push_back(sub.reader);
  }
  std::weak_ptr<State> weakState = state_;
  std::weak_ptr<Reader> weakReader = sub.reader;
  sub.unsubscribe = [weakState, weakReader] {
    auto state = weakState.lock();
    auto reader = weakReader.lock();
    if (!state || !reader) return;
    std::lock_guard lock(state->mu);
    if (std::erase(state->readers, reader) > 0) reader->end_ = state->appended;
    state->trim();
  };
  return sub;
}

std::vector<std::string> Console::Lines() const {
  std::lock_guard lock(state_->mu);
  std::vector<std::string> lines;
  for (uint64_t n = state_->shownFrom(); n < state_->appended; ++n) lines.push_back(state_->line(n));
  return lines;
}

}  // namespace procutil
