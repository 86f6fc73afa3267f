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

TEST_F(ServerShutdown, EndsStreamsThatWouldRunForever) {
  std::atomic<int> written{0};
  t.router.add("GET", "/api/forever", [&](const web::Request&) {
    web::Reply reply;
    reply.contentType = "text/event-stream";
    reply.stream = [&](web::StreamSink& sink) {
      while (sink.write(": ping\n\n")) {
        ++written;
        sink.ctx().sleepFor(20ms);
      }
    };
    return reply;
  });
  start();
  std::atomic<bool> answered{false};
  auto client = request("/api/forever", answered);
  ASSERT_TRUE(testing_support::waitFor([&] { return written > 3; }));
  EXPECT_LT(timeToStop(), 2s);
  EXPECT_TRUE(testing_support::waitFor([&] { return answered.load(); }, 5s));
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
    EXPECT_FALSE(held.front()->closedWithin(200ms)) << "admitted ones stay";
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
