/*
 * Checks dl::HTTPClient against a local FixtureServer: redirects are followed with only the final
 * body delivered, and the connection is kept for the next request. A server that withholds headers
 * ends the exchange after the configured headers timeout. A context deadline ends a stuck exchange
 * with the context's own error, and loopback addresses are reached directly even when proxy
 * variables are set.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dl/http_client.h"
#include "fixtures/http_fixture.h"
#include "fixtures/scoped_env.h"
#include "unit/dl/collected.h"

using namespace std::chrono_literals;
using testing_support::Collected;
using testing_support::FixtureServer;
using testing_support::get;

namespace {

TEST(HTTPClient, FollowsRedirectsAndReusesConnections) {
  FixtureServer server(/*keepAlive=*/true);
  server.redirect("/old", "/new", 301);
  server.serveFile("/new", "payload");
  dl::HTTPClient client;
  const Context ctx = Context::background();

  for (int i = 0; i < 2; ++i) {
    Collected c;
    auto r = client.send(ctx, get(server.url("/old")), c.handler());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(c.body, "payload");  // the redirect's own body never reaches the caller
  }
  const auto seen = server.seen("/new");
  ASSERT_EQ(seen.size(), 2u);
  // The same client port on both final requests shows that one connection served both exchanges,
  // redirects included.
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

TEST(HTTPClient, GivesUpWaitingForHeaders) {
  FixtureServer server;
  server.on("/slow", [&](const httplib::Request&, httplib::Response& res) {
    // hold blocks the handler until release, so no headers are sent before the 300 ms limit; the
    // test releases it afterwards.
    server.hold();
    res.set_content("late", "text/plain");
  });
  dl::ClientOptions options;
  options.headers = 300ms;
  dl::HTTPClient client(options);
  Collected c;
  auto r = client.send(Context::background(), get(server.url("/slow")), c.handler());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "等待响应头超时");
  server.release();
}

TEST(HTTPClient, ACancelledContextEndsTheExchangeWithItsError) {
  FixtureServer server;
  server.on("/slow", [&](const httplib::Request&, httplib::Response&) { server.hold(); });
  dl::HTTPClient client;
  const Context ctx = Context::background().withTimeout(200ms);
  Collected c;
  auto r = client.send(ctx, get(server.url("/slow")), c.handler());
  ASSERT_FALSE(r);
  // The error is the context's timeout text, not a transport error.
  EXPECT_EQ(r.error().message, "操作超时");
  server.release();
}

TEST(HTTPClient, NeverSendsLoopbackThroughAProxy) {
  FixtureServer server;
  server.serveFile("/f", "direct");
  testing_support::ScopedEnv lower("http_proxy", "http://127.0.0.1:9"), upper("HTTP_PROXY", "http://127.0.0.1:9");
  dl::HTTPClient client;
  Collected c;
  auto r = client.send(Context::background(), get(server.url("/f")), c.handler());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(c.body, "direct");
}

}  // namespace
