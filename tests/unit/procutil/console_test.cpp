#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "procutil/console.h"

using namespace std::chrono_literals;
using procutil::Console;

namespace {

std::vector<std::string> drain(Console::Reader& reader, size_t maxBytes = SIZE_MAX) {
  std::vector<Console::Line> taken;
  reader.read(taken, maxBytes);
  std::vector<std::string> out;
  for (const auto& line : taken) out.push_back(*line);
  return out;
}

std::vector<std::string> lines(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("line " + std::to_string(i));
  return out;
}

// A new subscriber starts with the lines shown, read like any others.
TEST(Console, KeepsTheLastThreeThousandLines) {
  Console c;
  EXPECT_TRUE(drain(*c.Subscribe().reader).empty());
  for (int i = 1; i <= 3001; ++i) c.Append("line " + std::to_string(i));
  EXPECT_EQ(c.Lines(), lines(2, 3001));
  EXPECT_EQ(drain(*c.Subscribe().reader), lines(2, 3001));
}

// However long the lines, the console shows at most kMaxBytes of them, and
// a line beyond kMaxLineBytes is cut on a character boundary with a note.
TEST(Console, LongLinesAreBoundedInBytes) {
  Console c;
  const std::string huge = "甲" + std::string(Console::kMaxLineBytes, 'x');  // three bytes, then the rest
  c.Append(huge);
  const std::string shown = c.Lines().front();
  EXPECT_EQ(shown.substr(0, 3 + 100), huge.substr(0, 3 + 100));
  EXPECT_LT(shown.size(), Console::kMaxLineBytes + 200);
  EXPECT_NE(shown.find("共 " + std::to_string(huge.size()) + " 字节"), std::string::npos) << "the note says how long it was";
  const std::string cutMidCharacter(Console::kMaxLineBytes - 1, 'y');
  c.Append(cutMidCharacter + "乙乙");  // the cut falls inside the first 乙
  EXPECT_TRUE(c.Lines().back().starts_with(cutMidCharacter + " …")) << "no half character";

  const std::string wide(Console::kMaxLineBytes, 'z');
  for (size_t i = 0; i < 2 * Console::kMaxBytes / wide.size(); ++i) c.Append(wide);
  size_t bytes = 0;
  for (const auto& line : c.Lines()) bytes += line.size();
  EXPECT_LE(bytes, Console::kMaxBytes);
  EXPECT_GE(bytes, Console::kMaxBytes - wide.size());
  EXPECT_LT(c.Lines().size(), Console::kMaxLines);
}

// A reader may fall behind the window by kMaxLagBytes of text; further
// back it loses the oldest of its unread lines, counts them, and reads on
// from the oldest line still kept. Nobody else loses anything.
TEST(Console, ASlowSubscriberLosesOnlyItsOwnOldestLines) {
  Console c;
  auto idle = c.Subscribe();
  auto busy = c.Subscribe();
  const std::string pad(1000, '.');
  const auto line = [&](int i) { return std::to_string(i) + pad; };
  const int shown = static_cast<int>(Console::kMaxLines);
  const int kept = shown + static_cast<int>(Console::kMaxLagBytes / line(100000).size());
  const int total = kept + 100;
  std::vector<std::string> received;
  for (int i = 100001; i <= 100000 + total; ++i) {
    c.Append(line(i));
    if (i % 7 == 0 || i == 100000 + total)
      for (auto& got : drain(*busy.reader)) received.push_back(got);
  }
  ASSERT_EQ(received.size(), static_cast<size_t>(total));
  EXPECT_EQ(received.back(), line(100000 + total));
  EXPECT_EQ(busy.reader->lost(), 0u);
  EXPECT_EQ(c.Lines().size(), Console::kMaxLines);
  const auto late = drain(*idle.reader);
  EXPECT_EQ(idle.reader->lost(), static_cast<uint64_t>(total - late.size()));
  EXPECT_GE(idle.reader->lost(), 100u);
  EXPECT_LE(idle.reader->lost(), 101u);
  EXPECT_EQ(late.back(), line(100000 + total));
}

// A reader takes at most about the slice it asks for, and at least a line.
TEST(Console, ReadsInSlices) {
  Console c;
  auto sub = c.Subscribe();
  for (int i = 0; i < 10; ++i) c.Append(std::string(100, 'a' + i));
  EXPECT_EQ(drain(*sub.reader, 250).size(), 3u);
  EXPECT_EQ(drain(*sub.reader, 1).size(), 1u);
  EXPECT_EQ(drain(*sub.reader).size(), 6u);
  EXPECT_TRUE(drain(*sub.reader, 250).empty());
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
