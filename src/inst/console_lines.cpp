/*
 * Reads a child process's output, cuts it into lines and recognises a few server console messages.
 * readOutputLines feeds each read into a LineSplitter, which hands complete or size-capped lines
 * to the sink. serverReady and playerEvent are plain substring searches over one line.
 */
#include "inst/console_lines.h"

namespace inst {
namespace {

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The leftmost "<name><suffix>": the name is the up to 16 name characters
// right before the suffix.
std::optional<std::string> nameBefore(std::string_view line, std::string_view suffix) {
  constexpr size_t kMaxName = 16;
  // Tries each occurrence of the suffix from left to right, skipping any without a name character
  // right before it. "[Server] Steve joined the game" gives "Steve", and a longer run keeps only
  // its last 16 characters.
  for (size_t at = line.find(suffix); at != std::string_view::npos; at = line.find(suffix, at + 1)) {
    size_t start = at;
    while (start > 0 && at - start < kMaxName && isNameCharacter(line[start - 1])) --start;
    if (start < at) return std::string(line.substr(start, at - start));
  }
  return std::nullopt;
}

}  // namespace

bool serverReady(std::string_view line) {
  const size_t done = line.find("Done (");
  // Both markers need only appear somewhere in the line; their order is not checked.
  if (done != std::string_view::npos && line.find(")!") != std::string_view::npos) return true;
  return line.find("Mohist 启动成功") != std::string_view::npos || line.find("Mohist started") != std::string_view::npos ||
         line.find("Listening on /") != std::string_view::npos;
}

std::optional<PlayerEvent> playerEvent(std::string_view line) {
  if (auto name = nameBefore(line, " joined the game")) return PlayerEvent{PlayerMove::Joined, std::move(*name)};
  if (auto name = nameBefore(line, " left the game")) return PlayerEvent{PlayerMove::Left, std::move(*name)};
  return std::nullopt;
}

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Whatever does not fit goes out in full-size pieces first.
    size_t taken = 0;
    // Example with maxLine 4, pending "ab" and piece "cdefg": "abcd" is delivered, then "efg"
    // stays pending.
    while (pending_.size() + (piece.size() - taken) > maxLine_) {
      const size_t room = maxLine_ - pending_.size();
      pending_.append(piece.substr(taken, room));
      taken += room;
      sink_(pending_);
      pending_.clear();
    }
    pending_.append(piece.substr(taken));
    // With no LF left, the partial line waits for the next feed or for finish().
    if (end == std::string_view::npos) return;
    // Only one CR directly before the LF is dropped.
    if (pending_.ends_with('\r')) pending_.pop_back();
    sink_(pending_);
    pending_.clear();
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::finish() {
  if (pending_.empty()) return;
  sink_(pending_);
  pending_.clear();
}

void readOutputLines(platform::Child& child, const LineSplitter::Sink& sink, const std::function<void()>& afterRead) {
  constexpr size_t kMaxLine = 1 << 20;
  constexpr size_t kReadPiece = 64 * 1024;
  LineSplitter lines(kMaxLine, sink);
  std::string piece(kReadPiece, '\0');
  for (;;) {
    auto got = child.readOutput(piece.data(), piece.size());
    // An error or end of output stops reading; finish() still delivers the last partial line.
    if (!got || *got == 0) break;
    lines.feed(std::string_view(piece.data(), *got));
    if (afterRead) afterRead();
  }
  lines.finish();
  if (afterRead) afterRead();
}

}  // namespace inst
