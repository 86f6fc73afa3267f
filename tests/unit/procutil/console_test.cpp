#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "procutil/console.h"

using namespace std::chrono_literals;
using procutil::Console;

namespace {

std::vector<std::string> drain(procutil::LineQueue& q) {
  std::vector<std::string> out;
  while (auto line = q.tryPop()) out.push_back(*line);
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

TEST(Console, ASlowSubscriberLosesOnlyItsOwnLines) {
  Console c;
  auto idle = c.Subscribe();
  auto busy = c.Subscribe();
  std::vector<std::string> received;
  for (int i = 1; i <= 300; ++i) {
    c.Append("line " + std::to_string(i));
    while (auto line = busy.queue->tryPop()) received.push_back(*line);
  }
  EXPECT_EQ(drain(*idle.queue), lines(1, 256));
  EXPECT_EQ(idle.queue->dropped(), 44u);
  EXPECT_EQ(received, lines(1, 300));
  EXPECT_EQ(c.Lines(), lines(1, 300));
}

TEST(Console, UnsubscribedQueueKeepsItsLinesAndGetsNoMore) {
  Console c;
  auto sub = c.Subscribe();
  c.Append("a");
  sub.unsubscribe();
  sub.unsubscribe();
  c.Append("b");
  EXPECT_EQ(drain(*sub.queue), (std::vector<std::string>{"a"}));

  auto late = std::make_unique<Console>();
  auto orphan = late->Subscribe();
  late.reset();
  orphan.unsubscribe();  // the console is gone: nothing to do
}

// Subscribers that join while several appenders write see every line
// exactly once, in each appender's order: in the backlog or on the queue.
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
        while (!done) {
          if (auto line = sub.queue->pop(5ms)) seen[r].lines.push_back(*line);
        }
        while (auto line = sub.queue->tryPop()) seen[r].lines.push_back(*line);
        seen[r].dropped = sub.queue->dropped();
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
  // A reader that falls behind loses lines to its full queue, but each lost
  // line is counted: every line is seen once or counted, however slow the
  // reader was.
  for (size_t r = 0; r < seen.size(); ++r) {
    const Seen& s = seen[r];
    std::vector<int> last(kAppenders, -1);
    for (const auto& line : s.lines) {
      const int a = std::stoi(line.substr(0, line.find(':')));
      const int i = std::stoi(line.substr(line.find(':') + 1));
      EXPECT_GT(i, last[a]) << "reader " << r << ": out of order or repeated in appender " << a;
      last[a] = i;
    }
    EXPECT_EQ(s.lines.size() + s.dropped, size_t{kAppenders * kPerAppender})
        << "reader " << r << " lost lines without counting them";
  }
}

}  // namespace
