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

}  // namespace
