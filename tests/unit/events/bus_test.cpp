#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "events/bus.h"
#include "fixtures/sandbox.h"
#include "fixtures/scoped_env.h"

using namespace std::chrono_literals;
using testing_support::waitFor;

namespace {

// A subscriber that records what it is given and can be held up.
struct Recorder {
  std::mutex mu;
  std::condition_variable cv;
  bool blocked = false;
  int entered = 0;
  std::vector<std::string> seen;

  events::Handler fn() {
    return [this](const events::Event& e) {
      std::unique_lock lock(mu);
      ++entered;
      cv.wait_for(lock, 10s, [this] { return !blocked; });
      seen.push_back(e.data->at("n"));
    };
  }
  void block() {
    std::lock_guard lock(mu);
    blocked = true;
  }
  void unblock() {
    {
      std::lock_guard lock(mu);
      blocked = false;
    }
    cv.notify_all();
  }
  size_t count() {
    std::lock_guard lock(mu);
    return seen.size();
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return seen;
  }
};

std::vector<std::string> numbers(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(Bus, AStuckSubscriberLosesItsOldestEventsAndHoldsUpNoOne) {
  Recorder stuck, quick;
  events::Bus bus;  // stops its workers before the recorders go
  bus.Subscribe(stuck.fn());
  bus.Subscribe(quick.fn());
  stuck.block();

  bus.Publish("x", {{"n", "1"}});
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(stuck.mu);
    return stuck.entered == 1;  // event 1 is out of the queue and being handled
  }));
  ASSERT_TRUE(waitFor([&] { return quick.count() == 1; }));
  // The stuck worker took event 1 and waits; 299 more arrive meanwhile. If
  // Publish ever waited for room this loop would never end.
  for (int i = 2; i <= 300; ++i) bus.Publish("x", {{"n", std::to_string(i)}});
  // The other subscriber goes on receiving, in order, up to the newest.
  ASSERT_TRUE(waitFor([&] {
    auto all = quick.all();
    return !all.empty() && all.back() == "300";
  }));
  const auto got = quick.all();
  EXPECT_GE(got.size(), events::Bus::kQueueSize);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_LT(std::stoi(got[i - 1]), std::stoi(got[i]));

  stuck.unblock();
  ASSERT_TRUE(waitFor([&] { return stuck.count() == 1 + events::Bus::kQueueSize; }));
  auto expected = numbers(300 - 256 + 1, 300);
  expected.insert(expected.begin(), "1");
  EXPECT_EQ(stuck.all(), expected);
}

TEST(Bus, ConcurrentPublishersReachEverySubscriberInQueueOrder) {
  Recorder a;
  events::Bus bus;
  bus.Subscribe(a.fn());
  {
    std::vector<std::jthread> publishers;
    for (int p = 0; p < 4; ++p)
      publishers.emplace_back([&bus, p] {
        for (int i = 0; i < 50; ++i) bus.Publish("x", {{"n", std::to_string(p * 1000 + i)}});
      });
  }
  ASSERT_TRUE(waitFor([&] { return a.count() == 200; }));
  // Each publisher's own events stay in their order.
  std::vector<int> last(4, -1);
  for (const auto& n : a.all()) {
    const int v = std::stoi(n);
    EXPECT_GT(v % 1000, last[v / 1000]);
    last[v / 1000] = v % 1000;
  }
}

TEST(EncodeEvent, OrdersKeysFormatsTimeAndEscapesHTML) {
  events::Event e;
  e.type = events::kPlayerJoin;
  {
    testing_support::ScopedEnv zone("TZ", "CST-8");
    // 2024-05-01T05:45:10.1234567Z
    e.time =
        std::chrono::system_clock::time_point(std::chrono::seconds(1714542310) + std::chrono::nanoseconds(123456700));
    e.data = std::make_shared<const events::Data>(events::Data{{"player", "Steve<&>"}, {"instance", "生存服"}});
    EXPECT_EQ(events::EncodeEvent(e),
              R"({"type":"player.join","time":"2024-05-01T13:45:10.1234567+08:00",)"
              R"("data":{"instance":"生存服","player":"Steve\u003c\u0026\u003e"}})");
  }
  testing_support::ScopedEnv zone("TZ", "UTC0");
  e.time = std::chrono::system_clock::time_point(std::chrono::seconds(1714542310));
  e.data = std::make_shared<const events::Data>();
  EXPECT_EQ(events::EncodeEvent(e), R"({"type":"player.join","time":"2024-05-01T05:45:10Z","data":{}})");
}

}  // namespace
