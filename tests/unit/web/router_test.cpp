/*
 * These tests build requests from a method and a target and feed them to a router with placeholder
 * routes and a fallback. Each handler answers with its tag and the decoded "name" parameter, so
 * the body shows which route won and what it received. They also check that unknown methods get
 * 405 with an Allow list, that percentDecode leaves malformed escapes alone, and that a route's
 * Failures rule maps error kinds to statuses.
 */
#include <gtest/gtest.h>

#include "web/router.h"

using web::Reply;
using web::Request;
using web::Router;

namespace {

// The path is the target cut at the first '?'. With no '?', find gives npos and substr keeps the
// whole target.
Reply dispatch(const Router& r, const std::string& method, const std::string& target) {
  Request req;
  req.method = method;
  req.target = target;
  req.path = target.substr(0, target.find('?'));
  return r.dispatch(req);
}

// Returns an empty string when the reply has no Allow header.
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
  // The {action} route is added before the literal "start" route, yet "start:x" is expected below,
  // so a literal segment wins regardless of the order routes were added.
  r.add("POST", "/api/instances/{name}/{action}", reply("action"));
  r.add("POST", "/api/instances/{name}/start", reply("start"));
  r.add("GET", "/api/app", reply("app"));
  r.setFallback(reply("file"));
  return r;
}

}  // namespace

// Escapes are decoded only after matching: %2F becomes "/" inside the name without splitting the
// path. The query is dropped, HEAD is served by the GET route, and unmatched paths go to the
// fallback.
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
  // HEAD is listed wherever GET is. Below, the backups pattern lists its methods in sorted order.
  EXPECT_EQ(allowOf(res), "GET, HEAD");
  res = dispatch(r, "PUT", "/api/instances/x/backups");
  EXPECT_EQ(res.status, 405);
  EXPECT_EQ(allowOf(res), "GET, HEAD, POST");
}

TEST(PercentDecode, KeepsMalformedEscapes) {
  // "%41" becomes "A", while the non-hex "%zz" and the too-short trailing "%4" are kept as
  // written.
  EXPECT_EQ(web::percentDecode("%41%zz%4"), "A%zz%4");
}

// A route's rule decides the status of its failures: by the error's kind,
// or 400 for every failure of the operation while refused access keeps its own.
TEST(Router, TheRouteRuleChoosesTheStatusOfAFailure) {
  // For each kind, the status expected under the default rule and under AllAs400.
  struct Case {
    ErrorKind kind;
    int byKind, allAs400;
  } cases[] = {
      {ErrorKind::BadRequest, 400, 400}, {ErrorKind::Conflict, 400, 400},  {ErrorKind::NotFound, 404, 400},
      {ErrorKind::Internal, 500, 400},   {ErrorKind::Upstream, 502, 400},  {ErrorKind::Forbidden, 403, 403},
      {ErrorKind::Unauthorized, 401, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Router r;
    const auto failing = [&c](const Request&) { return web::errorReply(Error{"不行", c.kind}); };
    r.add("POST", "/by-kind", failing);
    r.add("POST", "/all-as-400", failing, web::Failures::AllAs400);
    EXPECT_EQ(dispatch(r, "POST", "/by-kind").status, c.byKind);
    const Reply refused = dispatch(r, "POST", "/all-as-400");
    EXPECT_EQ(refused.status, c.allAs400);
    // The AllAs400 rule changes only the status; the body stays the usual error envelope.
    EXPECT_EQ(refused.body, "{\"error\":\"不行\",\"ok\":false}\n");
  }
  Router r;
  r.add("POST", "/fine", [](const Request&) { return web::okReply(Json("ok")); }, web::Failures::AllAs400);
  EXPECT_EQ(dispatch(r, "POST", "/fine").status, 200) << "success is untouched";
}
