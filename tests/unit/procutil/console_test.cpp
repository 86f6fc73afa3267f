#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "procutil/console.h"

using namespace std::chrono_literals;
using procutil::Console;

namespace {

std::vector<std::string> drain(Console::Reader& reader) {
  std::vector<std::string> out;
  reader.read(out);
  return out;
}

std::vector<std::string> lines(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

TEST(Console, KeepsTheLastThreeThousandLines) {
  Console c;
  EXPECT_TRUE(c.Subscribe().backlog.empty());
  for (int i = 1; i <= 3001; ++i) c.Append("line " + std::to_string(i));
  EXPECT_EQ(c.Lines(), lines(2, 3001));
  EXPECT_EQ(c.Subscribe().backlog, lines(2, 3001));
}

// A reader may fall kMaxLag lines behind, beyond the 3000 the console
// shows; further back it loses the oldest of its unread lines, counts them,
// and reads on from the oldest line still kept. Nobody else loses anything.
TEST(Console, ASlowSubscriberLosesOnlyItsOwnOldestLines) {
  Console c;
  auto idle = c.Subscribe();
  auto busy = c.Subscribe();
  constexpr int kTotal = Console::kMaxLag + 100;
  std::vector<std::string> received;
  for (int i = 1; i <= kTotal; ++i) {
    c.Append("line " + std::to_string(i));
    if (i % 7 == 0 || i == kTotal)
      for (auto& line : drain(*busy.reader)) received.push_back(line);
  }
  EXPECT_EQ(received, lines(1, kTotal));
  EXPECT_EQ(busy.reader->lost(), 0u);
  EXPECT_EQ(c.Lines(), lines(kTotal - 2999, kTotal));
  EXPECT_EQ(drain(*idle.reader), lines(101, kTotal));
  EXPECT_EQ(idle.reader->lost(), 100u);
}

// A reader is woken by the first line after each read, once, however many
// lines follow before it reads again; a batch is one line for this purpose.
TEST(Console, WakesAReaderOncePerRead) {
  Console c;
  int wakes = 0;
  auto sub = c.Subscribe([&] { ++wakes; });
  c.Append("a");
  c.Append("b");
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(sub.reader->wait(0ms));
  EXPECT_EQ(drain(*sub.reader), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(sub.reader->wait(0ms));
  std::vector<std::string> batch{"c", "d", "e"};
  c.Append(batch);
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(drain(*sub.reader), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_TRUE(drain(*sub.reader).empty());
  c.Append("f");
  EXPECT_EQ(wakes, 3);
}

TEST(Console, UnsubscribedReaderKeepsItsUnreadLinesAndGetsNoMore) {
  Console c;
  int wakes = 0;
  auto sub = c.Subscribe([&] { ++wakes; });
  c.Append("a");
  sub.unsubscribe();
  sub.unsubscribe();
  c.Append("b");
  EXPECT_EQ(drain(*sub.reader), (std::vector<std::string>{"a"}));
  std::vector<std::string> later{"c", "d"};
  c.Append(later);
  EXPECT_TRUE(drain(*sub.reader).empty());
  EXPECT_EQ(wakes, 1);

  auto late = std::make_unique<Console>();
  auto orphan = late->Subscribe();
  late.reset();
  orphan.unsubscribe();  // the console is gone: nothing to do
  EXPECT_TRUE(drain(*orphan.reader).empty());
}

// Subscribers that join while several appenders write see every line
// exactly once, in each appender's order: in the backlog or through the
// reader, whether it reads every line or in bursts.
TEST(Console, ConcurrentAppendersAndSubscribersSeeEachLineOnce) {
  Console c;
  constexpr int kAppenders = 3, kPerAppender = 800;
  std::atomic<bool> done{false};
  struct Seen {
    std::vector<std::string> lines;
    uint64_t dropped = 0;
  };
  std::vector<Seen> seen(4);
  {
    std::vector<std::jthread> readers;
    for (size_t r = 0; r < seen.size(); ++r)
      readers.emplace_back([&, r] {
        std::this_thread::sleep_for(std::chrono::microseconds(300 * r));
        auto sub = c.Subscribe();
        seen[r].lines = sub.backlog;
        auto takeAll = [&] {
          for (auto& line : drain(*sub.reader)) seen[r].lines.push_back(line);
        };
        while (!done) {
          if (sub.reader->wait(5ms)) takeAll();
          if (r % 2 == 1) std::this_thread::sleep_for(2ms);  // a slow one reads in bigger bursts
        }
        takeAll();
        seen[r].dropped = sub.reader->lost();
        sub.unsubscribe();
      });
    {
      std::vector<std::jthread> writers;
      for (int a = 0; a < kAppenders; ++a)
        writers.emplace_back([&c, a] {
          for (int i = 0; i < kPerAppender; ++i) {
            c.Append(std::to_string(a) + ":" + std::to_string(i));
            if (i % 16 == 0) std::this_thread::yield();
          }
        });
    }
    done = true;
  }
  // Fewer lines than the buffer holds: nothing may be lost.
  for (size_t r = 0; r < seen.size(); ++r) {
    const Seen& s = seen[r];
    std::vector<int> last(kAppenders, -1);
    for (const auto& line : s.lines) {
      const int a = std::stoi(line.substr(0, line.find(':')));
      const int i = std::stoi(line.substr(line.find(':') + 1));
      EXPECT_GT(i, last[a]) << "reader " << r << ": out of order or repeated in appender " << a;
      last[a] = i;
    }
    EXPECT_EQ(s.lines.size(), size_t{kAppenders * kPerAppender}) << "reader " << r;
    EXPECT_EQ(s.dropped, 0u) << "reader " << r;
  }
}

}  // namespace
