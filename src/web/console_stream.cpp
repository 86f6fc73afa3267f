#include "web/console_stream.h"

#include <utility>

#include "base/json.h"

namespace web {
namespace {

void appendMessage(std::string& out, const std::string& line) {
  out += "data: ";
  appendJSONString(out, line);  // one line, < > & escaped, bad UTF-8 replaced
  out += "\n\n";
}

// Lines at most this much text per write: a console's backlog, or a burst
// of long lines, goes out in slices, so one stream never holds an I/O
// thread for long and holds little of its own while its client is slow.
constexpr size_t kSliceBytes = 32 << 10;

class ConsoleFeed final : public Feed {
 public:
  ConsoleFeed(std::shared_ptr<procutil::Console> console, std::chrono::milliseconds pingEvery)
      : console_(std::move(console)), pingEvery_(pingEvery) {}
  ~ConsoleFeed() override {
    if (unsubscribe_) unsubscribe_();
  }

  void start(std::function<void()> wake) override {
    auto subscription = console_->Subscribe(std::move(wake));
    reader_ = std::move(subscription.reader);
    unsubscribe_ = std::move(subscription.unsubscribe);
  }

  std::string take() override {
    reader_->read(lines_, kSliceBytes);
    // A client too slow to keep up has missed lines: the stream ends, and
    // the browser reconnects to the console as it is now.
    if (reader_->lost() > 0) {
      finished_ = true;
      return {};
    }
    std::string out;
    for (const auto& line : lines_) appendMessage(out, *line);
    return out;
  }

  bool finished() const override { return finished_; }

  std::chrono::milliseconds gatherFor() const override { return kConsoleGather; }

  std::chrono::milliseconds tickEvery() const override { return pingEvery_; }
  std::string tick() override { return ": ping\n\n"; }

 private:
  const std::shared_ptr<procutil::Console> console_;
  const std::chrono::milliseconds pingEvery_;
  std::shared_ptr<procutil::Console::Reader> reader_;
  std::function<void()> unsubscribe_;
  std::vector<procutil::Console::Line> lines_;
  bool finished_ = false;
};

}  // namespace

Reply consoleStream(std::shared_ptr<procutil::Console> console, std::chrono::milliseconds pingEvery) {
  Reply reply;
  reply.contentType = "text/event-stream; charset=utf-8";
  reply.header("Cache-Control", "no-store").header("X-Accel-Buffering", "no");
  reply.feed = std::make_shared<ConsoleFeed>(std::move(console), pingEvery);
  return reply;
}

}  // namespace web
