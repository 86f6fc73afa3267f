#include "web/console_stream.h"

#include "base/json.h"

namespace web {
namespace {

// How long a wait for lines lasts before the stream looks at the clock and
// at the server's lifetime again.
constexpr std::chrono::milliseconds kWaitPiece{250};

void appendMessage(std::string& out, const std::string& line) {
  out += "data: ";
  out += encodeJSON(Json(line));  // one line, < > & escaped, bad UTF-8 replaced
  out += "\n\n";
}

}  // namespace

Reply consoleStream(std::shared_ptr<const void> owner, procutil::Console& console, std::chrono::milliseconds pingEvery) {
  Reply reply;
  reply.contentType = "text/event-stream; charset=utf-8";
  reply.header("Cache-Control", "no-store").header("X-Accel-Buffering", "no");
  reply.stream = [owner = std::move(owner), &console, pingEvery](StreamSink& sink) {
    auto subscription = console.Subscribe();
    std::string burst;
    for (const auto& line : subscription.backlog) appendMessage(burst, line);
    if (sink.write(burst)) {
      using Clock = std::chrono::steady_clock;
      auto nextPing = Clock::now() + pingEvery;
      while (!sink.ctx().done()) {
        const auto untilPing = std::chrono::duration_cast<std::chrono::milliseconds>(nextPing - Clock::now());
        if (auto line = subscription.queue->pop(std::max(std::chrono::milliseconds(0), std::min(untilPing, kWaitPiece)))) {
          burst.clear();
          appendMessage(burst, *line);
          while (auto more = subscription.queue->tryPop()) appendMessage(burst, *more);
          if (!sink.write(burst)) break;
        }
        if (Clock::now() >= nextPing) {
          if (!sink.write(": ping\n\n")) break;
          nextPing += pingEvery;
        }
      }
    }
    subscription.unsubscribe();
  };
  return reply;
}

}  // namespace web
