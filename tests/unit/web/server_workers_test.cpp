// The server's handler workers: routes that may block wait beyond their
// share of the pool while quick routes go on answering, and streams hold
// no worker at all.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <set>
#include <vector>

#include "fixtures/sandbox.h"
#include "unit/web/server_limits.h"
#include "web/envelope.h"
#include "web/routes.h"

using namespace std::chrono_literals;
using testing_support::RawConnection;

namespace {

// A feed that never has anything to say.
class SilentFeed : public web::Feed {
 public:
  // The callback is dropped and take() is always empty, so a stream on this feed stays open and
  // says nothing.
  void start(std::function<void()>) override {}
  std::string take() override { return {}; }
};

class ServerWorkers : public ServerLimits {
 protected:
  // With 4 workers and 1 kept for quick routes, at most 3 MayBlock handlers run at once, which is
  // the count the tests expect.
  void SetUp() override {
    t.router.add("GET", "/quick", [](const web::Request&) { return web::textReply(200, "quick\n"); });
    t.router.add(
        "GET", "/outside",
        [this](const web::Request&) {
          // Counts handlers that reached the blocking wait; the tests read it to see how many run
          // at once.
          ++waiting;
          (void)released.sleepFor(30s);  // like an outside service that does not answer
          return web::textReply(200, "late\n");
        },
        web::Pace::MayBlock);
    t.router.add("GET", "/stream", [](const web::Request&) {
      web::Reply reply;
      reply.contentType = "text/event-stream";
      // A reply with a feed is answered as a stream rather than a finished body.
      reply.feed = std::make_shared<SilentFeed>();
      return reply;
    });
    web::ServerLimits limits;
    limits.maxWorkers = 4;
    limits.quickWorkers = 1;
    start(limits);
  }
  // Wakes handlers still sleeping on released so they do not each sit out 30 s while the test
  // winds down.
  void TearDown() override { released.cancel(); }
  std::unique_ptr<RawConnection> ask(const std::string& target) {
    auto conn = std::make_unique<RawConnection>(port);
    // No Connection: close is sent, so the connection stays open and the caller decides how much
    // to read.
    conn->send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return conn;
  }

  std::atomic<int> waiting{0};
  // One cancellable context shared by every /outside handler, so a single cancel releases all of
  // them.
  const Context released = Context::background().withCancel();
};

// Twelve blocking requests go against a share of three, so nine must wait in a queue.
TEST_F(ServerWorkers, QuickRoutesAnswerWhileMoreRoutesWaitOutsideThanThereAreWorkers) {
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 12; ++i) stalled.push_back(ask("/outside"));
  ASSERT_TRUE(testing_support::waitFor([&] { return waiting == 3; }));
  for (int i = 0; i < 5; ++i) {
    RawConnection quick(port);
    EXPECT_TRUE(get(quick, "/quick").starts_with("HTTP/1.1 200 OK\r\n")) << i;
  }
  // Five quick answers later the count is still 3, so the quick requests ran on the reserved
  // worker and no further blocking request was let in.
  EXPECT_EQ(waiting, 3) << "the others wait their turn";
  released.cancel();
  // After the release every one of the twelve gets "late", so the queued requests ran instead of
  // being dropped.
  for (auto& conn : stalled) EXPECT_NE(conn->read(10s, "late\n").find("late\n"), std::string::npos);
}

// Ten open streams outnumber the four workers, so if each held a worker, /quick could not be
// answered.
TEST_F(ServerWorkers, StreamsHoldNoWorker) {
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 10; ++i) {
    streams.push_back(ask("/stream"));
    ASSERT_NE(streams.back()->read(5s, "\r\n\r\n").find("200 OK"), std::string::npos) << i;
  }
  RawConnection other(port);
  EXPECT_TRUE(get(other, "/quick").starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(RoutePace, RoutesThatAskOutsideServicesMayBlock) {
  testing_support::TestServices t;
  std::set<std::string> blocking;
  for (const auto& route : t.router.routes())
    if (route.pace == web::Pace::MayBlock) blocking.insert(route.method + " " + route.pattern);
  // Routes that call outside services are registered as MayBlock in the real route table.
  for (const char* route : {"GET /api/mcversions", "GET /api/builds", "POST /api/javas/scan", "POST /api/pickdir"})
    EXPECT_TRUE(blocking.count(route)) << route;
  EXPECT_FALSE(blocking.count("GET /api/instances"));
  EXPECT_FALSE(blocking.count("POST /api/login"));
}

TEST(RoutePace, TheMatchedRouteGivesThePace) {
  web::Router r;
  r.add("GET", "/api/x/{id}", [](const web::Request&) { return web::textReply(200, ""); }, web::Pace::MayBlock);
  r.add("GET", "/api/x/{id}/quick", [](const web::Request&) { return web::textReply(200, ""); });
  r.setFallback([](const web::Request&) { return web::textReply(200, ""); });
  auto pace = [&](const std::string& method, const std::string& target) {
    web::Request req;
    req.method = method;
    req.target = req.path = target;
    return r.paceOf(req);
  };
  EXPECT_EQ(pace("GET", "/api/x/1"), web::Pace::MayBlock);
  // HEAD takes the pace of the matching GET route.
  EXPECT_EQ(pace("HEAD", "/api/x/1?y=2"), web::Pace::MayBlock);
  EXPECT_EQ(pace("GET", "/api/x/1/quick"), web::Pace::Quick);
  // A method with no route on a matched path is answered as a 405 and counts as Quick.
  EXPECT_EQ(pace("POST", "/api/x/1"), web::Pace::Quick) << "a 405";
  EXPECT_EQ(pace("GET", "/index.html"), web::Pace::Quick) << "the fallback";
}

}  // namespace
