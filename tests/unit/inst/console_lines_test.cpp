/*
 * Checks the helpers that read a server's console output: which lines mean the server is ready,
 * which lines announce a player joining or leaving and under what name, and how a splitter turns
 * chunked output into whole lines, cutting any line longer than its limit.
 */
#include "inst/console_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The cases show that a Done line needs both "Done (" and ")!" in any order. A Listening line
// counts only with the bracketed velocity prefix.
TEST(ConsoleLines, ReadyLines) {
  struct Case {
    const char* line;
    bool ready;
  } cases[] = {
      {"[12:00:00] [Server thread/INFO]: Done (12.345s)! For help, type \"help\"", true},
      {"Done (soon", false},
      {")! before Done (", true},
      {"[Server] Mohist 启动成功", true},
      {"Mohist started in 3s", true},
      {"[velocity] Listening on /0.0.0.0:25577", true},
      {"Listening on 0.0.0.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(inst::serverReady(c.line), c.ready) << c.line;
}

// When a line holds two announcements, the later one wins. The name keeps at most its last 16
// characters, so the 20-letter ABCDEFGHIJKLMNOPQRST yields EFGHIJKLMNOPQRST.
TEST(ConsoleLines, Players) {
  struct Case {
    const char* line;
    std::optional<inst::PlayerMove> move;
    const char* name;
  } cases[] = {
      {"[12:00:00] [Server thread/INFO]: Steve joined the game", inst::PlayerMove::Joined, "Steve"},
      {"[12:00:00] [Server thread/INFO]: Steve left the game", inst::PlayerMove::Left, "Steve"},
      {"<Bob> Alice joined the game", inst::PlayerMove::Joined, "Alice"},
      {"ABCDEFGHIJKLMNOPQRST joined the game", inst::PlayerMove::Joined, "EFGHIJKLMNOPQRST"},
      {"a_1 left the game after a_2 joined the game", inst::PlayerMove::Joined, "a_2"},
      {"  joined the game", std::nullopt, ""},
      {"Steve joinedthe game", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto event = inst::playerEvent(c.line);
    ASSERT_EQ(event.has_value(), c.move.has_value());
    if (!event) continue;
    EXPECT_EQ(event->move, *c.move);
    EXPECT_EQ(event->name, c.name);
  }
}

// With a limit of 8, the alphabet spread over two feeds comes out as 8+8+8+2 characters. CRLF
// loses its CR, but a lone CR flushed by finish stays in the last line.
TEST(ConsoleLines, SplitsAtLineFeedsAndCutsRunawayLines) {
  std::vector<std::string> lines;
  inst::LineSplitter splitter(8, [&](std::string_view line) { lines.emplace_back(line); });
  splitter.feed("one\r\ntw");
  splitter.feed("o\nabcdefghijkl");
  splitter.feed("mnopqrstuvwxyz\nlast\r");
  splitter.finish();
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "abcdefgh", "ijklmnop", "qrstuvwx", "yz", "last\r"}));
}

}  // namespace
