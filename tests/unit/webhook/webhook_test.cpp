#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <thread>

#include "base/json.h"
#include "dl/http_client.h"
#include "events/bus.h"
#include "fixtures/http_fixture.h"
#include "fixtures/sandbox.h"
#include "webhook/webhook.h"

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::waitFor;

namespace {

// The subscriber handles one event at a time, retries included. So once an
// event published later has arrived, nothing more of the earlier ones can
// come: the tests wait for such a marker instead of sleeping.
class Webhook : public ::testing::Test {
 protected:
  void subscribe(std::array<std::chrono::milliseconds, 2> waits = {30ms, 60ms}) {
    webhook::Options options;
    options.url = [this] {
      std::lock_guard lock(mu);
      ++urlReads;
      return url;
    };
    options.retryWaits = waits;
    options.ctx = lifetime;
    bus.Subscribe(webhook::NewSubscriber(client, options));
  }
  void setURL(const std::string& u) {
    std::lock_guard lock(mu);
    url = u;
  }
  int urlReadCount() {
    std::lock_guard lock(mu);
    return urlReads;
  }
  // Publishes the marker and waits until `path` has received `count` requests.
  // The last of them must be the marker.
  void markerArrives(const std::string& path, int count) {
    bus.Publish(events::kPlayerLeave, {{"player", "marker"}});
    ASSERT_TRUE(waitFor([&] { return server.requests(path) >= count; }));
    const auto seen = server.seen(path);
    ASSERT_EQ(seen.size(), static_cast<size_t>(count)) << path;
    EXPECT_EQ(Json::parse(seen.back().body)["type"], events::kPlayerLeave) << path;
  }

  FixtureServer server;
  dl::HTTPClient client;
  std::mutex mu;
  std::string url;   // guarded by mu
  int urlReads = 0;  // guarded by mu: one per event the subscriber took
  const Context lifetime = Context::background().withCancel();
  events::Bus bus;   // last: its workers stop before the rest goes
};

TEST_F(Webhook, PostsEachEventAsJSON) {
  server.on("/hook", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  setURL(server.url("/hook"));
  subscribe();
  bus.Publish(events::kPlayerJoin, {{"instance", "s1"}, {"player", "Steve"}});
  markerArrives("/hook", 2);  // 204 is a success: one attempt

  const auto seen = server.seen("/hook")[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
  EXPECT_EQ(seen.headers.find("User-Agent")->second, "Kestrelix/1.0 (Minecraft server setup tool; Windows)");
  const Json body = Json::parse(seen.body);
  EXPECT_EQ(body["type"], "player.join");
  EXPECT_EQ(body["data"], Json::parse(R"({"instance":"s1","player":"Steve"})"));
  EXPECT_TRUE(std::regex_match(body["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d))")));
  EXPECT_EQ(seen.body.rfind(R"({"type":"player.join","time":")", 0), 0u);
}

TEST_F(Webhook, RetriesTwiceThenDropsTheEvent) {
  std::atomic<int> calls{0};
  server.on("/flaky", [&](const httplib::Request&, httplib::Response& res) {
    res.status = ++calls <= 2 ? 500 : 200;
  });
  server.fail("/down", 503);
  setURL(server.url("/flaky"));
  subscribe();
  bus.Publish(events::kBackupDone, {{"instance", "s"}, {"file", "a.zip"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/flaky") == 3; }));

  setURL(server.url("/down"));
  bus.Publish(events::kInstanceCrash, {{"instance", "s"}});
  bus.Publish(events::kInstanceStop, {{"instance", "s"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/down") == 6; }));
  setURL(server.url("/flaky"));
  markerArrives("/flaky", 4);
  EXPECT_EQ(server.requests("/down"), 6);  // three attempts each, then dropped
}

TEST_F(Webhook, ReadsTheAddressForEveryEvent) {
  server.on("/a", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  server.on("/b", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  subscribe();
  bus.Publish(events::kTunnelDown, {{"tunnel", "none"}});  // no address: taken, nothing sent
  ASSERT_TRUE(waitFor([&] { return urlReadCount() == 1; }));
  setURL(server.url("/a"));
  bus.Publish(events::kTunnelUp, {{"tunnel", "t"}, {"addr", "x:1"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/a") == 1; }));
  setURL(server.url("/b"));
  bus.Publish(events::kTunnelDown, {{"tunnel", "t"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/b") == 1; }));
  EXPECT_EQ(Json::parse(server.seen("/a")[0].body)["type"], "tunnel.up");
  EXPECT_EQ(Json::parse(server.seen("/b")[0].body)["type"], "tunnel.down");
}

// The program quitting ends a delivery that waits to retry, so the bus's
// worker stops at once instead of after the retry waits.
TEST_F(Webhook, QuittingEndsDeliveriesAtOnce) {
  server.fail("/down", 500);
  auto local = std::make_unique<events::Bus>();
  webhook::Options options;
  options.url = [this] { return server.url("/down"); };
  options.retryWaits = {10s, 10s};
  options.ctx = lifetime;
  local->Subscribe(webhook::NewSubscriber(client, options));
  local->Publish(events::kInstanceStart, {{"instance", "1"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/down") == 1; }));

  lifetime.cancel();
  const auto start = std::chrono::steady_clock::now();
  local.reset();  // joins the worker
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the worker still waited to retry";
  EXPECT_EQ(server.requests("/down"), 1);
}

// A receiver that never answers costs the publishers nothing; afterwards it
// gets the event it was handling and the newest 256.
TEST_F(Webhook, AHangingReceiverNeverSlowsPublishers) {
  server.on("/hang", [&](const httplib::Request&, httplib::Response& res) {
    server.hold();
    res.status = 200;
  });
  setURL(server.url("/hang"));
  subscribe();
  bus.Publish(events::kInstanceStart, {{"instance", "1"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/hang") == 1; }));

  std::atomic<bool> published{false};
  std::jthread publisher([&] {
    for (int i = 2; i <= 300; ++i) bus.Publish(events::kInstanceStart, {{"instance", std::to_string(i)}});
    published = true;
  });
  EXPECT_TRUE(waitFor([&] { return published.load(); }, 10s));  // while the receiver still hangs
  EXPECT_EQ(server.requests("/hang"), 1);
  server.release();

  // A generous deadline: under Wine on a busy machine 256 deliveries take a while.
  ASSERT_TRUE(waitFor([&] { return server.requests("/hang") == 257; }, 90s));
  markerArrives("/hang", 258);
  const auto seen = server.seen("/hang");
  EXPECT_EQ(Json::parse(seen[0].body)["data"]["instance"], "1");
  for (size_t k = 1; k < 257; ++k)
    EXPECT_EQ(Json::parse(seen[k].body)["data"]["instance"], std::to_string(300 - 256 + k));
}

TEST(WebhookPost, FailsOnMalformedAddressesAndErrorStatuses) {
  FixtureServer server;
  dl::HTTPClient client;
  server.fail("/e", 500);
  server.on("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  EXPECT_TRUE(webhook::post(client, Context::background(), server.url("/ok"), "{}"));
  EXPECT_FALSE(webhook::post(client, Context::background(), server.url("/e"), "{}"));
  EXPECT_FALSE(webhook::post(client, Context::background(), "not a url", "{}"));
  EXPECT_FALSE(webhook::post(client, Context::background(), "file:///etc/passwd", "{}"));
}

}  // namespace
