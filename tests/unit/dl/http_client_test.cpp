#include <gtest/gtest.h>

#include <thread>

#include "dl/http_client.h"
#include "fixtures/http_fixture.h"
#include "fixtures/sandbox.h"
#include "fixtures/scoped_env.h"

using namespace std::chrono_literals;
using testing_support::FixtureServer;

namespace {

struct Collected {
  int status = 0;
  std::string body;
  dl::ResponseHandler handler() {
    dl::ResponseHandler h;
    h.onResponse = [this](int s, int64_t) {
      status = s;
      return true;
    };
    h.onData = [this](std::string_view chunk) {
      body.append(chunk);
      return true;
    };
    return h;
  }
};

dl::HTTPRequest get(const std::string& url) {
  dl::HTTPRequest r;
  r.url = url;
  return r;
}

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
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

TEST(HTTPClient, GivesUpWaitingForHeaders) {
  FixtureServer server;
  server.on("/slow", [&](const httplib::Request&, httplib::Response& res) {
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

// An https answer that points to plain http is not followed.
TEST(HTTPClient, RefusesARedirectFromHttpsToHttp) {
  testing_support::Sandbox box;
  const std::string cert = box.file("cert.pem"), key = box.file("key.pem");
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                          key + " -out " + cert + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl command not available";

  FixtureServer plain;
  plain.serveFile("/f", "unencrypted");
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.set_keep_alive_max_count(1);
  tls.Get("/to-http", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", plain.url("/f"));
  });
  tls.Get("/to-https", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/secure");
  });
  tls.Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });

  dl::ClientOptions options;
  options.caFile = cert;
  dl::HTTPClient client(options);
  const std::string base = "https://127.0.0.1:" + std::to_string(port);

  Collected ok;
  auto same = client.send(Context::background(), get(base + "/to-https"), ok.handler());
  EXPECT_TRUE(same) << same.error().message;
  EXPECT_EQ(ok.body, "ok");

  Collected refused;
  auto down = client.send(Context::background(), get(base + "/to-http"), refused.handler());
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message, "拒绝从 https 重定向到 http");
  EXPECT_EQ(plain.requests("/f"), 0);

  tls.stop();
  serving.join();
}

}  // namespace
