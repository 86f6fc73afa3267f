#include <gtest/gtest.h>

#include "web/router.h"

using web::Reply;
using web::Request;
using web::Router;

namespace {

Reply dispatch(const Router& r, const std::string& method, const std::string& target) {
  Request req;
  req.method = method;
  req.target = target;
  req.path = target.substr(0, target.find('?'));
  return r.dispatch(req);
}

std::string allowOf(const Reply& reply) {
  for (const auto& [name, value] : reply.headers)
    if (name == "Allow") return value;
  return "";
}

Router sampleRouter() {
  Router r;
  auto reply = [](std::string tag) {
    return [tag](const Request& req) { return web::textReply(200, tag + ":" + req.param("name")); };
  };
  r.add("GET", "/api/instances/{name}/backups", reply("list"));
  r.add("POST", "/api/instances/{name}/backups", reply("create"));
  r.add("POST", "/api/instances/{name}/backups/restore", reply("restore"));
  r.add("POST", "/api/instances/{name}/{action}", reply("action"));
  r.add("POST", "/api/instances/{name}/start", reply("start"));
  r.add("GET", "/api/app", reply("app"));
  r.setFallback(reply("file"));
  return r;
}

}  // namespace

TEST(Router, MostSpecificRouteWinsAndParamsAreDecoded) {
  const Router r = sampleRouter();
  struct Case {
    const char* method;
    const char* target;
    const char* body;
  } cases[] = {
      {"POST", "/api/instances/a%20b/backups/restore", "restore:a b"},
      {"POST", "/api/instances/x/backups", "create:x"},
      {"POST", "/api/instances/x/start", "start:x"},
      {"POST", "/api/instances/x/stop", "action:x"},
      {"GET", "/api/instances/%E6%9C%8D%2F1/backups?x=1", "list:服/1"},
      {"HEAD", "/api/app", "app:"},
      {"GET", "/api/unknown", "file:"},
      {"GET", "/app.js", "file:"},
  };
  for (const auto& c : cases) {
    auto res = dispatch(r, c.method, c.target);
    EXPECT_EQ(res.body, c.body) << c.method << " " << c.target;
  }
}

TEST(Router, OtherMethodsAnswer405WithAllow) {
  const Router r = sampleRouter();
  auto res = dispatch(r, "DELETE", "/api/app");
  EXPECT_EQ(res.status, 405);
  EXPECT_EQ(allowOf(res), "GET, HEAD");
  res = dispatch(r, "PUT", "/api/instances/x/backups");
  EXPECT_EQ(res.status, 405);
  EXPECT_EQ(allowOf(res), "GET, HEAD, POST");
}

TEST(PercentDecode, KeepsMalformedEscapes) {
  EXPECT_EQ(web::percentDecode("%41%zz%4"), "A%zz%4");
}
