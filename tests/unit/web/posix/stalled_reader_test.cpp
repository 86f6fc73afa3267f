// Under Wine a send still pending when its socket is closed never
// completes (Windows aborts it), so the session of a stalled reader would
// live on there; the case runs where the system behaves.
#include <gtest/gtest.h>

#include <thread>

#include "unit/web/server_limits.h"
#include "web/envelope.h"

using namespace std::chrono_literals;

namespace {

TEST_F(ServerLimits, AReaderThatStallsIsDropped) {
  web::ServerLimits limits;
  limits.writeStall = 1s;
  limits.maxConnectionsPerAddress = 1;  // the next reader gets in only once the stalled one is gone
  start(limits);
  constexpr size_t kPicture = 32 << 20;  // more than the socket buffers on both sides hold
  t.box.write("big.bin", std::string(kPicture, 'x'));
  t.router.add("GET", "/big", [&](const web::Request&) {
    web::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.file = t.box.file("big.bin");
    return reply;
  });
  testing_support::RawConnection stalled(port);
  stalled.setReceiveBuffer(4096);
  ASSERT_TRUE(stalled.send("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_NE(stalled.read(2s, "\r\n\r\n").find("Content-Length: 33554432\r\n"), std::string::npos);
  std::this_thread::sleep_for(3s);  // reads nothing for longer than the stall limit

  testing_support::RawConnection reader(port);
  reader.send("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string whole = reader.read(60s);
  EXPECT_GT(whole.size(), kPicture) << "the stalled reader's connection was ended; one that keeps reading gets it all";
}

}  // namespace
