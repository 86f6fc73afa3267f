// Access rules, login, routing and the interface files, over real HTTP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "base/json.h"
#include "crypto/digest.h"
#include "harness.h"
#include "platform/net.h"

using namespace testing_support;

namespace {

// Gives the envelope's "error" string, or "" when the body is not a JSON object carrying that key.
std::string envelopeError(const httplib::Result& res) {
  auto body = Json::parse(res->body, nullptr, false);
  return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
}

// LAN access with the password stored as a bare SHA-256 hex digest of "open sesame". The login
// test expects this form to be accepted and then rewritten as bcrypt.
const std::string kLegacyConfig =
    R"({"source":"auto","listenLan":true,"accessPasswordHash":")" + crypto::sha256Hex("open sesame") + R"("})";

}  // namespace

// Only loopback names, with or without a port, may reach the page.
TEST(Http, HostCheckAcceptsOnlyLoopbackNames) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto cli = k.client();
  const std::string port = std::to_string(k.program->port());
  for (const std::string& host : std::vector<std::string>{"127.0.0.1:" + port, "localhost", "[::1]:" + port, "::1"}) {
    auto res = cli.Get("/", {{"Host", host}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << host;
  }
  // Other hosts get 403 even with a valid token, so the host check runs before the token check.
  // "127.0.0.1.evil" shows the whole name is matched, not a prefix.
  for (const std::string& host : std::vector<std::string>{"192.168.1.20:" + port, "evil.example", "127.0.0.1.evil"}) {
    auto res = cli.Get("/api/nothing", {{"Host", host}, {"X-Token", k.program->token()}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << host;
    EXPECT_EQ(res->body, "forbidden host\n");
  }
}

TEST(Http, ApiNeedsTheLaunchToken) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto cli = k.client();
  auto res = cli.Get("/api/nothing");
  // With no token, the API answers 401 with the JSON envelope, ok false and a trailing newline.
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->body, "{\"error\":\"需要登录\",\"ok\":false}\n");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(cli.Get("/api/nothing", {{"X-Token", "wrong"}})->status, 401);
  // Past the guard, an unknown API path falls to the interface files.
  EXPECT_EQ(cli.Get("/api/nothing", k.tokenHeader())->status, 404);
  // The token is also taken from the "token" query parameter.
  EXPECT_EQ(cli.Get("/api/nothing?token=" + k.program->token())->status, 404);
  // The header wins over the query.
  EXPECT_EQ(cli.Get("/api/nothing?token=" + k.program->token(), {{"X-Token", "wrong"}})->status, 401);
}

// Checks the interface files and the method rules.
TEST(Http, InterfaceFilesAndMethods) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto cli = k.client();
  auto index = cli.Get("/");
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(index->get_header_value("Cache-Control"), "no-store");
  EXPECT_NE(index->body.find("Kestrelix"), std::string::npos);
  // "/" and "/index.html" serve the same page, sent with no-store so it is never cached.
  EXPECT_EQ(cli.Get("/index.html")->body, index->body);

  auto head = cli.Head("/");
  EXPECT_EQ(head->status, 200);
  // HEAD keeps GET's status but sends no body.
  EXPECT_TRUE(head->body.empty());

  auto missing = cli.Get("/nope.js");
  EXPECT_EQ(missing->status, 404);
  // A missing interface file gets a plain-text 404 rather than the JSON envelope.
  EXPECT_EQ(missing->body, "404 page not found\n");

  // DELETE on the login route gets 405, and Allow lists the three methods the server accepts
  // there.
  auto wrongMethod = cli.Delete("/api/login");
  EXPECT_EQ(wrongMethod->status, 405);
  EXPECT_EQ(wrongMethod->get_header_value("Allow"), "GET, HEAD, POST");
}

// No accessPasswordHash is configured, so login is refused with 400 and the message that remote
// access is not enabled. A malformed body ("{") is also 400.
TEST(Http, LoginWithoutStoredPasswordIsRefused) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  auto res = k.client().Post("/api/login", R"({"password":"x"})", "application/json");
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(envelopeError(res), "未启用远程访问");
  EXPECT_EQ(k.client().Post("/api/login", "{", "application/json")->status, 400);
  // Refused from its length alone, before the body is read.
  EXPECT_EQ(k.client().Post("/api/login", std::string(2 << 20, ' '), "application/json")->status, 413);
}

TEST(Http, LANLoginUpgradesLegacyHashAndOpensTheApi) {
  Running k(kLegacyConfig);
  ASSERT_TRUE(k.program->ok());
  auto cli = k.client();
  // A page on the LAN names this machine; only the header says so.
  const httplib::Headers lanHost = {{"Host", platform::hostName() + ":27333"}};
  // With LAN on behind a password, a non-loopback Host may load the page but not the API, which
  // still asks for login.
  EXPECT_EQ(cli.Get("/", lanHost)->status, 200);
  EXPECT_EQ(cli.Get("/api/nothing", lanHost)->status, 401);

  const auto started = std::chrono::steady_clock::now();
  auto wrong = cli.Post("/api/login", lanHost, R"({"password":"nope"})", "application/json");
  // A wrong password is answered no sooner than 700 ms and sets no cookie.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(700));
  EXPECT_EQ(wrong->status, 401);
  EXPECT_EQ(envelopeError(wrong), "密码错误");
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));

  // The right password gives 200 and a session cookie named ksx_session with Path=/, HttpOnly and
  // SameSite=Lax.
  auto right = cli.Post("/api/login", lanHost, R"({"password":"open sesame"})", "application/json");
  ASSERT_EQ(right->status, 200);
  EXPECT_EQ(right->body, "{\"data\":\"ok\",\"ok\":true}\n");
  const std::string cookie = right->get_header_value("Set-Cookie");
  EXPECT_EQ(cookie.rfind("ksx_session=", 0), 0u);
  EXPECT_NE(cookie.find("; Path=/; HttpOnly; SameSite=Lax"), std::string::npos);
  // Keeps only "ksx_session=value", cutting the attributes at the first ';'.
  const std::string session = cookie.substr(0, cookie.find(';'));

  // The session is found after another cookie and with a port-less Host. The 404 means the guard
  // let the request through to the file fallback.
  EXPECT_EQ(cli.Get("/api/nothing", {{"Host", platform::hostName()}, {"Cookie", "a=b; " + session}})->status, 404);
  EXPECT_EQ(cli.Get("/api/nothing", {{"Cookie", "ksx_session=forged"}})->status, 401);

  // The stored hash is now bcrypt, and the same password still logs in.
  const std::string saved = k.dir.read("config.json");
  // The config is saved pretty-printed (": " spacing), and the "$2" prefix marks a bcrypt hash in
  // place of the hex digest.
  EXPECT_NE(saved.find("\"accessPasswordHash\": \"$2"), std::string::npos) << saved;
  // Against the new bcrypt hash, login from loopback still accepts the password and rejects a
  // wrong one.
  EXPECT_EQ(cli.Post("/api/login", R"({"password":"open sesame"})", "application/json")->status, 200);
  EXPECT_EQ(cli.Post("/api/login", R"({"password":"nope"})", "application/json")->status, 401);
}

TEST(Http, SlowConnectionsNeverHoldUpOtherRequests) {
  Running k;
  ASSERT_TRUE(k.program->ok());
  // Each of these occupies a connection with a request whose header never ends.
  std::vector<int> slow;
  // Opens 300 connections, each with a request header that has no closing blank line.
  for (int i = 0; i < 300; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(k.program->port()));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const char partial[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // sizeof partial - 1 leaves out the string's terminating NUL.
    ASSERT_GT(send(fd, partial, sizeof partial - 1, 0), 0);
    slow.push_back(fd);
  }
  // A fixed pool would answer only after the slow ones time out (10 s).
  auto cli = k.client();
  // The 5 s read timeout is below the 10 s header timeout, so a server queuing this request behind
  // the slow ones fails the read.
  cli.set_read_timeout(5, 0);
  auto res = cli.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // The slow connections close only after the check, so all 300 stay open while "/" is fetched.
  for (int fd : slow) close(fd);
}
