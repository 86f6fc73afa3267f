// The console as Server-Sent Events, byte for byte.
#include "web/console_stream.h"

#include <gtest/gtest.h>

#include "fixtures/raw_client.h"
#include "fixtures/test_services.h"
#include "web/http_server.h"

using namespace std::chrono_literals;

namespace {

// The body of a chunked answer, without the chunk framing.
std::string dechunk(const std::string& answer) {
  std::string body;
  size_t at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return body;
  at += 4;
  while (at < answer.size()) {
    const size_t lineEnd = answer.find("\r\n", at);
    if (lineEnd == std::string::npos) break;
    const size_t size = std::stoul(answer.substr(at, lineEnd - at), nullptr, 16);
    if (size == 0 || lineEnd + 2 + size > answer.size()) break;
    body += answer.substr(lineEnd + 2, size);
    at = lineEnd + 2 + size + 2;
  }
  return body;
}

class ConsoleStream : public ::testing::Test {
 protected:
  void SetUp() override {
    t.router.add("GET", "/console", [this](const web::Request&) {
      return web::consoleStream(std::shared_ptr<procutil::Console>(std::shared_ptr<void>(), &console), 300ms);
    });
    port = *server.bind("127.0.0.1", 0);
    server.serveInBackground(nullptr);
  }

  testing_support::TestServices t;
  procutil::Console console;
  web::HttpServer server{t.router, *t.access};
  int port = 0;
};

TEST_F(ConsoleStream, BacklogThenLiveLinesThenPings) {
  for (int i = 0; i < 3000; ++i) console.Append("line " + std::to_string(i));
  testing_support::RawConnection conn(port);
  conn.send("GET /console HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string got = conn.read(5s, "data: \"line 2999\"\n\n");
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "data: \"line " + std::to_string(i) + "\"\n\n";
  EXPECT_EQ(dechunk(got), expected) << "all 3000 buffered lines, in order";

  console.Append("<b>\"a\" & b</b>\t\xff");
  console.Append("next");
  got += conn.read(5s, "data: \"next\"\n\n");
  std::string live = dechunk(got).substr(expected.size());
  for (size_t ping; (ping = live.find(": ping\n\n")) != std::string::npos;) live.erase(ping, 8);
  EXPECT_EQ(live,
            "data: \"\\u003cb\\u003e\\\"a\\\" \\u0026 b\\u003c/b\\u003e\\t\xef\xbf\xbd\"\n\n"
            "data: \"next\"\n\n")
      << "< > & escaped, bad UTF-8 replaced, one line per message";
  EXPECT_NE(conn.read(5s, ": ping\n\n").find("8\r\n: ping\n\n\r\n"), std::string::npos) << "a ping on its own";
}

// A client that stops reading while the server prints on misses lines once
// it is more than the console keeps for it behind: its stream then ends
// (the browser reconnects to the console as it is), while a client that
// keeps up goes on.
TEST_F(ConsoleStream, AClientThatCannotKeepUpIsLetGo) {
  testing_support::RawConnection slow(port);
  slow.setReceiveBuffer(64 << 10);
  slow.send("GET /console HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  testing_support::RawConnection steady(port);
  steady.send("GET /console HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_NE(slow.read(5s, "\r\n\r\n").find("200 OK"), std::string::npos);
  ASSERT_NE(steady.read(5s, "\r\n\r\n").find("200 OK"), std::string::npos);

  // Far more than the window and the lag allowance, and than the system's
  // socket buffers hold for the slow one, in bursts the steady one reads.
  const std::string pad(1000, '.');
  std::string seen;
  for (int i = 0; i < 12000; ++i) {
    console.Append(std::to_string(i) + pad);
    if (i % 500 == 499) seen = steady.read(5s, "data: \"" + std::to_string(i) + pad + "\"\n\n");
  }
  console.Append("last");
  seen = steady.read(5s, "data: \"last\"\n\n");
  EXPECT_NE(seen.find("data: \"last\""), std::string::npos) << "the steady client got everything";

  // The slow one reads what the system held for it, then the end.
  const std::string rest = slow.read(10s);
  EXPECT_TRUE(rest.ends_with("\r\n0\r\n\r\n")) << rest.size() << " bytes, ending " << rest.substr(rest.size() - std::min<size_t>(rest.size(), 200));
  EXPECT_EQ(rest.find("data: \"last\""), std::string::npos);
}

}  // namespace
