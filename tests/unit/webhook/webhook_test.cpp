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

class Webhook : public ::testing::Test {
 protected:
  void subscribe(std::array<std::chrono::milliseconds, 2> waits = {30ms, 60ms}) {
    webhook::Options options;
    options.url = [this] {
      std::lock_guard lock(mu);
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

  FixtureServer server;
  dl::HTTPClient client;
  std::mutex mu;
  std::string url;  // guarded by mu
  const Context lifetime = Context::background().withCancel();
  events::Bus bus;  // last: its workers stop before the rest goes
};

TEST_F(Webhook, PostsEachEventAsJSON) {
  server.on("/hook", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
  setURL(server.url("/hook"));
  subscribe();
  bus.Publish(events::kPlayerJoin, {{"instance", "s1"}, {"player", "Steve"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/hook") == 1; }));
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(server.requests("/hook"), 1);  // 204 is a success: one attempt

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
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.requests("/down"), 6);  // three attempts each, then dropped
  EXPECT_EQ(server.requests("/flaky"), 3);
}

TEST_F(Webhook, ReadsTheAddressForEveryEvent) {
  server.on("/a", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  server.on("/b", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  subscribe();
  bus.Publish(events::kTunnelDown, {{"tunnel", "none"}});  // no address: taken, nothing sent
  std::this_thread::sleep_for(100ms);
  setURL(server.url("/a"));
  bus.Publish(events::kTunnelUp, {{"tunnel", "t"}, {"addr", "x:1"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/a") == 1; }));
  setURL(server.url("/b"));
  bus.Publish(events::kTunnelDown, {{"tunnel", "t"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/b") == 1; }));
  EXPECT_EQ(Json::parse(server.seen("/a")[0].body)["type"], "tunnel.up");
  EXPECT_EQ(Json::parse(server.seen("/b")[0].body)["type"], "tunnel.down");
}

// The program quitting ends a delivery that hangs or waits to retry, so the
// bus stops at once.
TEST_F(Webhook, QuittingEndsDeliveriesAtOnce) {
  std::atomic<int> calls{0};
  server.on("/slow", [&](const httplib::Request&, httplib::Response& res) {
    if (++calls == 1) server.hold();
    res.status = 500;
  });
  setURL(server.url("/slow"));
  subscribe({10s, 10s});
  bus.Publish(events::kInstanceStart, {{"instance", "1"}});
  ASSERT_TRUE(waitFor([&] { return server.requests("/slow") == 1; }));
  lifetime.cancel();  // mid-request
  server.release();
  bus.Publish(events::kInstanceStop, {{"instance", "1"}});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.requests("/slow"), 1) << "no retry and no new delivery after quitting";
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

  ASSERT_TRUE(waitFor([&] { return server.requests("/hang") == 257; }, 20s));
  std::this_thread::sleep_for(100ms);
  const auto seen = server.seen("/hang");
  ASSERT_EQ(seen.size(), 257u);
  EXPECT_EQ(Json::parse(seen[0].body)["data"]["instance"], "1");
  for (size_t k = 1; k < seen.size(); ++k)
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
