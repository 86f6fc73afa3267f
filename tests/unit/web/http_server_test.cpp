// Shutdown of the HTTP server: long-lived answers and work on behalf of a
// request end when it begins, so stopping never waits for a client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixtures/raw_client.h"
#include "unit/web/server_limits.h"
#include "fixtures/sandbox.h"
#include "fixtures/test_services.h"
#include "web/envelope.h"
#include "web/http_server.h"

using namespace std::chrono_literals;

namespace {

class ServerShutdown : public ::testing::Test {
 protected:
  void start() {
    auto bound = server.bind("127.0.0.1", 0);
    ASSERT_TRUE(bound.ok());
    port = *bound;
    server.serveInBackground(nullptr);
  }
  // A request on a thread of its own, with the launch token; true once answered.
  std::jthread request(const std::string& path, std::atomic<bool>& answered) {
    return std::jthread([this, path, &answered] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_read_timeout(30, 0);
      cli.Get(path.c_str(), {{"X-Token", t.access->launchToken()}},
              [](const char*, size_t) { return true; });
      answered = true;
    });
  }
  std::chrono::steady_clock::duration timeToStop() {
    const auto begin = std::chrono::steady_clock::now();
    server.stop();
    return std::chrono::steady_clock::now() - begin;
  }

  testing_support::TestServices t;
  web::HttpServer server{t.router, *t.access};
  int port = 0;
};

// A feed with nothing to say but its ticks, if any; it counts them and its own life.
class TickingFeed : public web::Feed {
 public:
  TickingFeed(std::atomic<int>& ticks, std::atomic<bool>& alive, std::chrono::milliseconds every)
      : ticks_(ticks), alive_(alive), every_(every) {
    alive_ = true;
  }
  ~TickingFeed() override { alive_ = false; }
  void start(std::function<void()>) override {}
  std::string take() override { return {}; }
  std::chrono::milliseconds tickEvery() const override { return every_; }
  std::string tick() override {
    ++ticks_;
    return ": ping\n\n";
  }

 private:
  std::atomic<int>& ticks_;
  std::atomic<bool>& alive_;
  const std::chrono::milliseconds every_;
};

class FedAnswers : public ServerShutdown {
 protected:
  void SetUp() override {
    for (const auto& [path, every] : {std::pair{"/api/forever", 20ms}, std::pair{"/api/quiet", 0ms}})
      t.router.add("GET", path, [this, every](const web::Request&) {
        web::Reply reply;
        reply.contentType = "text/event-stream";
        reply.feed = std::make_shared<TickingFeed>(ticks, alive, every);
        return reply;
      });
    start();
  }
  std::atomic<int> ticks{0};
  std::atomic<bool> alive{false};
};

TEST_F(FedAnswers, EndWhenTheServerStops) {
  std::atomic<bool> answered{false};
  auto client = request("/api/forever", answered);
  ASSERT_TRUE(testing_support::waitFor([&] { return ticks > 3; }));
  EXPECT_LT(timeToStop(), 2s);
  EXPECT_TRUE(testing_support::waitFor([&] { return answered.load(); }, 5s));
  EXPECT_FALSE(alive);
}

// A quiet stream notices a client that leaves: nothing is written that could fail.
TEST_F(FedAnswers, EndWhenTheClientLeaves) {
  {
    testing_support::RawConnection conn(port);
    conn.send("GET /api/quiet HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + t.access->launchToken() + "\r\n\r\n");
    EXPECT_NE(conn.read(5s, "\r\n\r\n").find("200 OK"), std::string::npos);
    EXPECT_TRUE(alive);
  }
  EXPECT_TRUE(testing_support::waitFor([&] { return !alive; }, 5s)) << "the feed is released";
}

TEST_F(ServerShutdown, CancelsWorkOnBehalfOfARequest) {
  std::atomic<bool> started{false};
  t.router.add("GET", "/api/slow", [&](const web::Request& req) {
    started = true;
    const bool finished = req.ctx.withTimeout(60s).sleepFor(60s);  // like a slow outside service
    return web::okReply(Json(finished));
  });
  start();
  std::atomic<bool> answered{false};
  auto client = request("/api/slow", answered);
  ASSERT_TRUE(testing_support::waitFor([&] { return started.load(); }));
  EXPECT_LT(timeToStop(), 2s);
  EXPECT_TRUE(testing_support::waitFor([&] { return answered.load(); }, 5s));
}

// An answer already on its way when shutdown begins arrives whole: the
// program's answer to its own quit request is one of them.
TEST_F(ServerShutdown, AnAnswerBeingWrittenArrivesWhole) {
  constexpr size_t kBody = 16 << 20;  // far more than the server's send buffer holds
  t.router.add("GET", "/api/big", [](const web::Request&) { return web::textReply(200, std::string(kBody, 'x')); });
  start();
  testing_support::RawConnection conn(port);
  conn.setReceiveBuffer(64 * 1024);  // the rest of the body waits in the server
  ASSERT_TRUE(conn.send("GET /api/big HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + t.access->launchToken() +
                        "\r\n\r\n"));
  std::string got = conn.read(5s, "\r\n\r\n");
  ASSERT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got.substr(0, 200);

  std::jthread stopping([this] { server.stop(); });
  got += conn.read(30s);  // until the server closes
  const size_t bodyAt = got.find("\r\n\r\n") + 4;
  EXPECT_EQ(got.size() - bodyAt, kBody) << "the answer was cut off";
}

TEST_F(ServerLimits, ConnectionsOverACapAreClosedWhileOthersAreServed) {
  using testing_support::RawConnection;
  std::vector<std::unique_ptr<RawConnection>> held;
  auto hold = [&](const char* source) {
    held.push_back(std::make_unique<RawConnection>(port, source));
    return held.back().get();
  };
  struct Case {
    const char* what;
    size_t total, perAddress;
    std::vector<const char*> admitted;
    const char* refused;
  } cases[] = {
      {"per address", 100, 4, {"127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1"}, "127.0.0.1"},
      {"in total", 4, 100, {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.3"}, "127.0.0.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    held.clear();
    web::ServerLimits limits;
    limits.maxConnections = c.total;
    limits.maxConnectionsPerAddress = c.perAddress;
    start(limits);
    for (const char* source : c.admitted) ASSERT_TRUE(hold(source)->connected());
    EXPECT_TRUE(hold(c.refused)->closedWithin(2s));
    EXPECT_TRUE(get(*held.front(), "/").starts_with("HTTP/1.1 200 OK\r\n")) << "admitted ones stay";
  }
  // The address over its cap does not keep another one out.
  web::ServerLimits limits;
  limits.maxConnectionsPerAddress = 2;
  start(limits);
  held.clear();
  for (int i = 0; i < 3; ++i) hold("127.0.0.1");
  RawConnection other(port, "127.0.0.2");
  EXPECT_TRUE(get(other, "/").starts_with("HTTP/1.1 200 OK\r\n"));
}

// A quit that arrives right after start-up must still stop the server.
TEST(ServerStart, StopRightAfterServingBeginsReturns) {
  testing_support::TestServices t;
  for (int i = 0; i < 50; ++i) {
    web::HttpServer server(t.router, *t.access);
    ASSERT_TRUE(server.bind("127.0.0.1", 0).ok());
    server.serveInBackground(nullptr);
    server.stop();
  }
}

}  // namespace
