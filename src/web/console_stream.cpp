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

class ConsoleFeed final : public Feed {
 public:
  ConsoleFeed(std::shared_ptr<procutil::Console> console, std::chrono::milliseconds pingEvery)
      : console_(std::move(console)), pingEvery_(pingEvery) {}
  ~ConsoleFeed() override {
    if (unsubscribe_) unsubscribe_();
  }

  void start(std::function<void()> wake) override {
    auto subscription = console_->Subscribe(std::move(wake));
    for (const auto& line : subscription.backlog) appendMessage(backlog_, line);
    reader_ = std::move(subscription.reader);
    unsubscribe_ = std::move(subscription.unsubscribe);
  }

  std::string take() override {
    std::string out = std::exchange(backlog_, {});
    reader_->read(lines_);
    for (const auto& line : lines_) appendMessage(out, line);
    return out;
  }

  std::chrono::milliseconds tickEvery() const override { return pingEvery_; }
  std::string tick() override { return ": ping\n\n"; }

 private:
  const std::shared_ptr<procutil::Console> console_;
  const std::chrono::milliseconds pingEvery_;
  std::string backlog_;
  std::shared_ptr<procutil::Console::Reader> reader_;
  std::function<void()> unsubscribe_;
  std::vector<std::string> lines_;  // kept between reads for their storage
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
