#pragma once
// What a server's console lines tell: that it is ready, who joined or left;
// and the splitting of its output into lines.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace inst {

// "Done (" with ")!" after it anywhere, or a Mohist or proxy ready line.
bool serverReady(std::string_view line);

enum class PlayerMove { Joined, Left };
struct PlayerEvent {
  PlayerMove move;
  std::string name;
};
// The first "<name> joined the game" (or else "left the game") in the line;
// a name is 1 to 16 of A-Z a-z 0-9 _, the longest run before the words
// counted from its end.
std::optional<PlayerEvent> playerEvent(std::string_view line);

// Cuts a byte stream into lines at LF, dropping a CR before it. A line
// longer than `maxLine` is delivered in pieces of `maxLine` bytes, so a
// runaway line never stops the reading.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view line)>;
  LineSplitter(size_t maxLine, Sink sink) : maxLine_(maxLine), sink_(std::move(sink)) {}

  void feed(std::string_view bytes);
  // What is left after the last LF, when the stream ends.
  void finish();

 private:
  const size_t maxLine_;
  const Sink sink_;
  std::string pending_;
};

// A child's output read to its end and cut into lines of at most 1 MiB;
// `afterRead` runs once the lines of each read have gone to `sink`.
void readOutputLines(platform::Child& child, const LineSplitter::Sink& sink,
                     const std::function<void()>& afterRead = {});

}  // namespace inst
