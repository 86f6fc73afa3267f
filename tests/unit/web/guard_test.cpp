// The access rules over every route of the table, so a new route cannot
// forget them: the guard runs before routing, not in each handler.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "fixtures/test_services.h"
#include "web/http_server.h"

namespace {

// A concrete path for a pattern: every "{name}" becomes "x".
std::string samplePath(const std::string& pattern) { return std::regex_replace(pattern, std::regex(R"(\{[^}]*\})"), "x"); }

httplib::Result send(httplib::Client& cli, const std::string& method, const std::string& path,
                     const httplib::Headers& headers) {
  if (method == "GET") return cli.Get(path.c_str(), headers);
  if (method == "POST") return cli.Post(path.c_str(), headers, "{}", "application/json");
  if (method == "PUT") return cli.Put(path.c_str(), headers, "{}", "application/json");
  if (method == "DELETE") return cli.Delete(path.c_str(), headers);
  ADD_FAILURE() << "no sender for " << method;
  return cli.Get(path.c_str(), headers);
}

TEST(Guard, EveryRouteRefusesForeignHostsAndPagesAndApiRoutesNeedALogin) {
  testing_support::TestServices t;
  web::HttpServer server(t.router, *t.access);
  auto port = server.bind("127.0.0.1", 0);
  ASSERT_TRUE(port.ok());
  server.serveInBackground(nullptr);
  httplib::Client cli("127.0.0.1", *port);

  const auto routes = t.router.routes();
  ASSERT_GE(routes.size(), 12u);
  for (const auto& route : routes) {
    const std::string path = samplePath(route.pattern);
    SCOPED_TRACE(route.method + " " + path);

    auto foreign = send(cli, route.method, path, {{"Host", "evil.example"}, {"X-Token", t.access->launchToken()}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);
    EXPECT_EQ(foreign->body, "forbidden host\n");

    // A page of another origin (another port of this host, too) cannot
    // change anything, even with the cookie its browser sends along.
    if (route.method != "GET") {
      const std::string own = "http://127.0.0.1:" + std::to_string(*port);
      for (const httplib::Headers& crossSite : std::vector<httplib::Headers>{
               {{"Origin", "http://127.0.0.1:1"}, {"X-Token", t.access->launchToken()}},
               {{"Origin", "null"}, {"X-Token", t.access->launchToken()}},
               {{"Sec-Fetch-Site", "same-site"}, {"X-Token", t.access->launchToken()}},
               {{"Origin", "http://evil.example"}, {"Sec-Fetch-Site", "same-origin"}, {"X-Token", t.access->launchToken()}}}) {
        auto refused = send(cli, route.method, path, crossSite);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403);
        EXPECT_EQ(refused->body, "{\"error\":\"拒绝来自其他网站的请求\",\"ok\":false}\n");
      }
      auto own_ = send(cli, route.method, path, {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}});
      ASSERT_TRUE(own_);
      EXPECT_NE(own_->status, 403) << "our own page";
    }

    const bool public_ = !path.starts_with("/api/") || path == "/api/login";
    auto anonymous = send(cli, route.method, path, {});
    ASSERT_TRUE(anonymous);
    if (public_) {
      EXPECT_NE(anonymous->status, 401);
    } else {
      EXPECT_EQ(anonymous->status, 401);
      EXPECT_EQ(anonymous->body, "{\"error\":\"需要登录\",\"ok\":false}\n");
    }
  }
}

}  // namespace
