#include "procutil/console.h"

#include <algorithm>
#include <deque>
#include <utility>

namespace procutil {

struct Console::Reader::State {
  mutable std::mutex mu;
  // guarded by mu:
  std::deque<Line> kept;  // lines first .. appended-1
  uint64_t first = 0;
  uint64_t shownFrom = 0;  // the window: shownFrom .. appended-1
  uint64_t appended = 0;   // number of the next line
  size_t shownBytes = 0;   // text in the window
  size_t laggingBytes = 0;  // text kept before the window
  std::vector<std::shared_ptr<Reader>> readers;

  const Line& line(uint64_t n) const { return kept[static_cast<size_t>(n - first)]; }

  void add(std::string&& text) {
    kept.push_back(std::make_shared<const std::string>(cutForDisplay(std::move(text))));
    shownBytes += kept.back()->size();
    ++appended;
    // The newest line is always shown, however long.
    while (appended - shownFrom > 1 && (appended - shownFrom > kMaxLines || shownBytes > kMaxBytes)) {
      const size_t size = line(shownFrom)->size();
      shownBytes -= size;
      laggingBytes += size;
      ++shownFrom;
    }
  }

  // Drops what neither the window nor a reader still needs, and what is
  // beyond the lag allowance whoever needs it.
  void trim() {
    uint64_t needed = shownFrom;
    for (const auto& reader : readers) needed = std::min(needed, reader->next_);
    while (first < shownFrom && (first < needed || laggingBytes > kMaxLagBytes)) {
      laggingBytes -= kept.front()->size();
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

std::string cutForDisplay(std::string line) {
  if (line.size() <= Console::kMaxLineBytes) return line;
  const size_t whole = line.size();
  size_t cut = Console::kMaxLineBytes;
  // Back to the start of a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.resize(cut);
  line += " …［此行过长，只显示开头；共 " + std::to_string(whole) + " 字节，完整内容见服务器日志］";
  return line;
}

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

void Console::Reader::read(std::vector<Line>& into, size_t maxBytes) {
  into.clear();
  const auto state = console_.lock();
  if (!state) return;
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
  size_t bytes = 0;
  while (next_ < last && (into.empty() || bytes < maxBytes)) {
    into.push_back(state->line(next_++));
    bytes += into.back()->size();
  }
  // Something may be left: the next line appended wakes this reader again,
  // and a reader that reads in slices reads on without being woken.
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
    sub.reader.reset(new Reader(state_, state_->shownFrom, std::move(onNews)));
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
  lines.reserve(static_cast<size_t>(state_->appended - state_->shownFrom));
  for (uint64_t n = state_->shownFrom; n < state_->appended; ++n) lines.push_back(*state_->line(n));
  return lines;
}

}  // namespace procutil
