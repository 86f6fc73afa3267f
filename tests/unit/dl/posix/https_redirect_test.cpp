// Needs the openssl command and cpp-httplib's TLS server, which the
// Windows build has neither of.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "fixtures/http_fixture.h"
#include "fixtures/sandbox.h"
#include "unit/dl/collected.h"

namespace {

using testing_support::Collected;
using testing_support::FixtureServer;
using testing_support::get;

// An https answer that points to plain http is not followed.
TEST(HTTPClient, RefusesARedirectFromHttpsToHttp) {
  testing_support::Sandbox box;
  const std::string cert = box.file("cert.pem"), key = box.file("key.pem");
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                          key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "the openssl command (make deps installs it) failed";

  FixtureServer plain;
  plain.serveFile("/f", "unencrypted");
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  // Each connection carries at most one request.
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
  // bind_to_any_port picks a free port before the serving thread starts, so the base URL is known
  // at once.
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { tls.listen_after_bind(); });

  dl::ClientOptions options;
  // Trusting the generated certificate as the CA lets the https exchanges verify.
  options.caFile = cert;
  dl::HTTPClient client(options);
  const std::string base = "https://127.0.0.1:" + std::to_string(port);

  Collected ok;
  // A relative Location on an https answer stays on https and is followed.
  auto same = client.send(Context::background(), get(base + "/to-https"), ok.handler());
  EXPECT_TRUE(same) << same.error().message;
  EXPECT_EQ(ok.body, "ok");

  Collected refused;
  auto down = client.send(Context::background(), get(base + "/to-http"), refused.handler());
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().message, "拒绝从 https 重定向到 http");
  // No request reached the plain server, so the refusal comes before any http connection is made.
  EXPECT_EQ(plain.requests("/f"), 0);

  // stop ends listen_after_bind so that the serving thread can be joined.
  tls.stop();
  serving.join();
}

}  // namespace
