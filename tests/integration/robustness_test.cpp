// What a hostile peer may try against the real program, each in bounded
// form on loopback: the program answers soundly, its memory stays bounded,
// and it keeps serving everyone else.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/json.h"
#include "crypto/digest.h"
#include "fixtures/raw_client.h"
#include "harness.h"

using namespace std::chrono_literals;
using namespace testing_support;

namespace {

// Memory the program may gain while refusing an attack.
constexpr long kGrowthBoundKiB = 16 * 1024;

// Takes the text up to the first CRLF, which is the status line of an HTTP answer; an answer with
// no CRLF comes back whole, and an empty one stays empty.
std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Each test gets its own running program through k, and SetUp stops the test if it did not start;
// raw connections go to k's port, while expectServing uses k's ordinary client with its token.
class Robustness : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(k.program->ok()); }
  RawConnection connect() { return RawConnection(k.program->port()); }
  // Resident memory of the program's process in KiB; tests read it before and after an attack and
  // compare the gain with kGrowthBoundKiB (16 MiB).
  long resident() { return residentKiB(k.program->pid()); }
  // Ends in CRLF so it can be spliced between the request line and the other headers of a
  // hand-built head.
  std::string host() { return "Host: 127.0.0.1:" + std::to_string(k.program->port()) + "\r\n"; }
  // The program still answers an ordinary request.
  void expectServing() {
    // Sent with the token header: a 200 here shows the program still routes and authorizes after
    // an attack, not just that it accepts connections.
    auto res = k.client().Get("/api/app", k.tokenHeader());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }

  Running k;
};

TEST_F(Robustness, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  struct Case {
    const char* what;
    std::string head;
  } cases[] = {
      {"login, needing no token", "POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 1200000000\r\n"},
      {"unknown path", "POST /anything HTTP/1.1\r\nContent-Length: 300000000\r\n"},
      {"route taking no body", "POST /api/shutdown HTTP/1.1\r\nContent-Length: 2000000\r\n"},
      {"chunked", "POST /api/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"},
  };
  const long before = resident();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn = connect();
    // The head is closed by the empty line right after Host, so any body bytes follow it directly.
    ASSERT_TRUE(conn.send(c.head + host() + "\r\n"));
    // 4 MiB follow, in chunks where the head asked for them; the program
    // must not wait for the rest, nor keep what came.
    const std::string piece(64 * 1024, 'a');
    const bool chunked = c.head.find("chunked") != std::string::npos;
    for (int i = 0; i < 64; ++i)
      if (!conn.send(chunked ? "10000\r\n" + piece + "\r\n" : piece)) break;
    // Reads only up to the end of the answer's head, within five seconds.
    EXPECT_EQ(statusLine(conn.read(5s, "\r\n\r\n")), "HTTP/1.1 413 Content Too Large");
  }
  // Checked once after all four cases, so the bound covers whatever the program kept across all of
  // them.
  EXPECT_LT(resident() - before, kGrowthBoundKiB);
  expectServing();
}

TEST_F(Robustness, HeaderBlocksAreCapped) {
  std::string manyLines, flood;
  for (int i = 0; i < 150; ++i) manyLines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  // Lines are added until the flood reaches at least 4 MiB (4 << 20 bytes).
  for (int i = 0; flood.size() < (4 << 20); ++i) flood += "X-Flood: " + std::to_string(i) + "\r\n";
  struct Case {
    const char* what;
    std::string headers;
  } cases[] = {
      {"150 short lines", manyLines},
      {"one 70 KiB line", "X-Big: " + std::string(70 * 1024, 'b') + "\r\n"},
      {"a 4 MiB flood with a foreign host", "Host: evil.example\r\n" + flood},
  };
  const long before = resident();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn = connect();
    // The send result is not asserted, because the program may close the connection while a large
    // block is still going out.
    conn.send("GET / HTTP/1.1\r\n" + host() + c.headers + "\r\n");
    EXPECT_EQ(statusLine(conn.read(5s, "\r\n\r\n")), "HTTP/1.1 431 Request Header Fields Too Large");
  }
  EXPECT_LT(resident() - before, kGrowthBoundKiB);
  expectServing();
}

TEST_F(Robustness, TheWholeHeadMustArriveWithinTenSeconds) {
  RawConnection dribble = connect();
  ASSERT_TRUE(dribble.send("GET / HTTP/1.1\r\n" + host()));
  const auto begun = std::chrono::steady_clock::now();
  bool cut = false;
  // A line every second keeps each read short; the head as a whole is late.
  for (int i = 0; i < 14 && !cut; ++i) {
    // Each pass sends one header line, then waits up to a second for the program to close. With at
    // most 14 passes, the loop lasts about 14 s at most, and it ends as soon as a send fails or a
    // close is seen.
    cut = !dribble.send("X-Slow: " + std::to_string(i) + "\r\n") || dribble.closedWithin(1s);
  }
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_TRUE(cut);
  // The 9 to 13 s window holds the ten-second limit on the whole head, with slack for the
  // one-second polling.
  EXPECT_GE(took, 9s);
  EXPECT_LE(took, 13s);
  expectServing();
}

TEST_F(Robustness, PipelinedRequestsAreAllAnswered) {
  RawConnection conn = connect();
  std::string batch;
  const std::string one = "GET /api/app HTTP/1.1\r\n" + host() + "X-Token: " + k.program->token() + "\r\n";
  // 49 requests, plus a last one carrying Connection: close, make 50 in one send; the close lets
  // the read end once the answers are done.
  for (int i = 0; i < 49; ++i) batch += one + "\r\n";
  batch += one + "Connection: close\r\n\r\n";
  ASSERT_TRUE(conn.send(batch));
  // Reads until 50 copies of the success status line have arrived, or ten seconds pass.
  const std::string answers = conn.read(10s, "HTTP/1.1 200 OK\r\n", 50);
  size_t count = 0;
  // Restarting the search at at + 1 counts each status line once.
  for (size_t at = answers.find("HTTP/1.1 200 OK\r\n"); at != std::string::npos; at = answers.find("HTTP/1.1 200 OK\r\n", at + 1))
    ++count;
  EXPECT_EQ(count, 50u);
}

// Each case asks for Connection: close, so read(5s) gets the whole answer. Every status, from the
// unknown method down to the missing token, must carry all three protective headers.
TEST_F(Robustness, OddRequestsGetProperAnswersWithProtectiveHeaders) {
  struct Case {
    std::string request;
    const char* status;
  } cases[] = {
      {"BREW / HTTP/1.1\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"POST /api/login HTTP/1.1\r\nContent-Type: application/json\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
      {"GET /api/app HTTP/1.1\r\n", "HTTP/1.1 401 Unauthorized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    RawConnection conn = connect();
    conn.send(c.request + host() + "Connection: close\r\n\r\n");
    const std::string answer = conn.read(5s);
    EXPECT_EQ(statusLine(answer), c.status);
    for (const char* header : {"X-Content-Type-Options: nosniff\r\n", "X-Frame-Options: DENY\r\n",
                               "Content-Security-Policy: frame-ancestors 'none'\r\n"})
      EXPECT_NE(answer.find(header), std::string::npos) << header;
  }
}

TEST_F(Robustness, SocketsStayOutOfChildPrograms) {
  RawConnection held = connect();
  ASSERT_TRUE(held.send("GET / HTTP/1.1\r\n" + host() + "\r\n"));
  // Reading the page through to the closing html tag keeps this connection open while the
  // descriptors are inspected.
  ASSERT_FALSE(held.read(5s, "</html>").empty());
  const std::string fds = "/proc/" + std::to_string(k.program->pid()) + "/fd";
  int sockets = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || !target.starts_with("socket:")) continue;
    ++sockets;
    std::ifstream info("/proc/" + std::to_string(k.program->pid()) + "/fdinfo/" + entry.path().filename().string());
    std::string key, flags;
    while (info >> key && key != "flags:") info.ignore(4096, '\n');
    info >> flags;
    // O_CLOEXEC's value on Linux, as it appears in the octal flags field.
    constexpr long kCloseOnExec = 02000000;
    EXPECT_TRUE(std::stol(flags, nullptr, 8) & kCloseOnExec) << "descriptor " << entry.path().filename() << " " << target;
  }
  // At least the listening socket and the held connection must have been seen.
  EXPECT_GE(sockets, 2) << "the listening socket and the held connection";
}

// A program open to the LAN behind the password "pw" (a legacy hash: cheap to check).
class OpenToLAN : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(k.program->ok()); }
  std::string own() const { return "http://127.0.0.1:" + std::to_string(k.program->port()); }
  httplib::Client from(const char* source) const {
    httplib::Client cli("127.0.0.1", k.program->port());
    cli.set_interface(source);
    return cli;
  }

  Running k{R"({"source":"auto","listenLan":true,"accessPasswordHash":")" + crypto::sha256Hex("pw") + R"("})"};
};

TEST_F(OpenToLAN, PagesOfOtherOriginsCannotChangeAnything) {
  auto cli = k.client();
  auto login = cli.Post("/api/login", {{"Origin", own()}}, R"({"password":"pw"})", "application/json");
  ASSERT_EQ(login->status, 200);
  // The session cookie is the Set-Cookie value up to its first ';', without its attributes.
  const std::string cookie = login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'));
  struct Case {
    const char* what;
    httplib::Headers headers;
    const char* type;
    int status;
  } cases[] = {
      {"another port of this host", {{"Origin", "http://127.0.0.1:1"}}, "text/plain", 403},
      {"a sandboxed page", {{"Origin", "null"}}, "text/plain", 403},
      {"no Origin, but the browser says cross-site", {{"Sec-Fetch-Site", "cross-site"}}, "text/plain", 403},
      {"our own page, but not JSON", {{"Origin", own()}}, "text/plain", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    httplib::Headers headers = c.headers;
    headers.emplace("Cookie", cookie);
    auto res = cli.Put("/api/config", headers, R"({"listenLan":false})", c.type);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    // Only refused origins try shutdown as well; the one case allowed through would stop the
    // program.
    if (c.status != 403) continue;  // our own page may shut the program down
    auto quit = cli.Post("/api/shutdown", headers, "", c.type);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->status, 403);
  }
  // No case may have turned LAN access off.
  EXPECT_NE(k.dir.read("config.json").find("\"listenLan\": true"), std::string::npos);
  EXPECT_EQ(cli.Get("/api/app", {{"Cookie", cookie}})->status, 200) << "still running";
}

TEST_F(OpenToLAN, RebindingNamesAreRefused) {
  for (const std::string& host : {std::string("evil.example"), "evil.example:" + std::to_string(k.program->port()), std::string("10.9.9.9")}) {
    auto res = k.client().Post("/api/login", {{"Host", host}}, R"({"password":"x"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403) << host;
    EXPECT_EQ(res->body, "forbidden host\n");
  }
}

// Guesses from the network are limited (remote_access_test shows it from
// real LAN addresses); at this machine wrong passwords are only paused and
// logged, never refused, however many come at once.
TEST_F(OpenToLAN, TheOwnerAtThisMachineIsNeverHeldBack) {
  std::atomic<int> wrong{0};
  {
    std::vector<std::jthread> guessers;
    for (int i = 0; i < 12; ++i) {
      guessers.emplace_back([&, i] {
        auto res = from(i % 2 ? "127.0.0.1" : "127.0.0.2").Post("/api/login", Json{{"password", "guess" + std::to_string(i)}}.dump(), "application/json");
        if (res && res->status == 401) ++wrong;
      });
    }
  }
  EXPECT_EQ(wrong, 12);
  for (const char* source : {"127.0.0.1", "127.0.0.2"})
    EXPECT_EQ(from(source).Post("/api/login", R"({"password":"pw"})", "application/json")->status, 200) << source;
  ASSERT_TRUE(waitFor([&] {
    const std::string log = k.program->stderrText();
    size_t failures = 0;
    // The first match needs the full prefix with the source; later matches count each further
    // failure message.
    for (size_t at = log.find("登录失败: 密码错误，来源 127.0.0."); at != std::string::npos; at = log.find("登录失败", at + 1)) ++failures;
    return failures == 12;
  })) << k.program->stderrText();
}

}  // namespace
