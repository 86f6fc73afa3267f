// The program's start-up, flags and shutdown, as a user runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/build_paths.h"
#include "harness.h"

using namespace testing_support;

namespace {

// Holds a loopback port the way another program would.
struct PortHog {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = 0;
  PortHog() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The value-initialised addr leaves sin_port at 0, so the kernel picks a free loopback port.
    // getsockname below reads back which port it chose, and listen keeps it taken for the program
    // under test.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, 1);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // ntohs turns the port from network to host order, so it can be compared with the port the
    // program reports.
    port = ntohs(addr.sin_port);
  }
  // The port stays held for the whole scope of a PortHog and is released only when the descriptor
  // closes.
  ~PortHog() { close(fd); }
};

// The address a listening TCP socket on `port` is bound to, as the kernel
// lists it ("0.0.0.0", "127.0.0.1"); "" when nothing listens there.
std::string listeningAddress(int port) {
  // /proc/net/tcp lists IPv4 sockets one per line, with each address written as hex "ADDR:PORT". A
  // socket bound to an IPv6 address does not appear here, so such a port reads as "".
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    unsigned addr = 0, localPort = 0;
    // "0A" in the state column is the kernel's LISTEN state. Lines whose local field does not
    // parse as two hex numbers are skipped.
    if (state != "0A" || std::sscanf(local.c_str(), "%X:%X", &addr, &localPort) != 2) continue;
    // The port is hex, so a local field "0100007F:1F90" gives localPort 0x1F90 = 8080.
    if (static_cast<int>(localPort) != port) continue;
    in_addr in{addr};  // the table holds it in network order
    char text[INET_ADDRSTRLEN];
    // The first listening match wins, and the string is built from the buffer inet_ntop fills.
    return inet_ntop(AF_INET, &in, text, sizeof text);
  }
  return "";
}

}  // namespace

// Runs with the harness defaults ("-nogui -port 0", no config). The data directory's four
// subfolders must exist after start-up, the token must be 32 characters, and without a LAN setting
// the LAN-access line must be absent.
TEST(Entry, StartsOnLoopbackAndStopsOnInterrupt) {
  Running k;
  ASSERT_TRUE(k.program->ok()) << k.program->stderrText();
  for (const char* sub : {"runtimes", "cache", "servers", "backups"})
    EXPECT_TRUE(std::filesystem::is_directory(k.dir.file(sub)));
  EXPECT_EQ(k.program->token().size(), 32u);
  EXPECT_EQ(k.program->stderrText().find("局域网访问已启用"), std::string::npos);

  // An interrupt must end in exit status 0, after the line saying running servers and tunnels are
  // being stopped.
  k.program->signal(SIGINT);
  EXPECT_EQ(k.program->waitExit(), 0);
  EXPECT_NE(k.program->stderrText().find("正在停止所有运行中的服务器与隧道..."), std::string::npos);
}

TEST(Entry, TakenPortFallsBackToAFreeOne) {
  PortHog hog;
  // The flag is given as one "-port=N" argument here, while the other tests pass "-port" and "N"
  // separately, so both spellings are exercised.
  Running k("", {"-nogui", "-port=" + std::to_string(hog.port)});
  ASSERT_TRUE(k.program->ok()) << k.program->stderrText();
  // hog still holds its port at this point, so the program must have moved elsewhere and still
  // serve the page.
  EXPECT_NE(k.program->port(), hog.port);
  auto res = k.client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(Entry, PortOutOfRangeFallsBackAndTheURLNamesTheBoundPort) {
  // 70000 lies above the 65535 maximum of a TCP port.
  Running k("", {"-nogui", "-port", "70000"});
  ASSERT_TRUE(k.program->ok()) << k.program->stderrText();
  EXPECT_NE(k.program->port(), 70000);
  // 70000 - 65536 = 4464 is what truncating to 16 bits would give, so this catches a silent wrap
  // instead of a fallback.
  EXPECT_NE(k.program->port(), 70000 - 65536) << "the port wrapped around";
  // The fallback port still binds loopback only, and the client reaching "/" on the reported port
  // shows that port is the bound one.
  EXPECT_EQ(listeningAddress(k.program->port()), "127.0.0.1");
  auto res = k.client().Get("/");  // the logged URL leads to the program
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(Entry, LANOpensOnlyBehindAPassword) {
  const struct {
    const char* config;
    const char* bound;
    bool logged;
  } cases[] = {
      {R"({"source":"auto","listenLan":true})", "127.0.0.1", false},
      {R"({"source":"auto","listenLan":true,"accessPasswordHash":"00"})", "0.0.0.0", true},
  };
  for (const auto& c : cases) {
    Running k(c.config);
    ASSERT_TRUE(k.program->ok());
    EXPECT_EQ(listeningAddress(k.program->port()), c.bound) << c.config;
    const bool logged = k.program->stderrText().find("局域网访问已启用（密码保护），手机/其他设备可通过本机 IP 访问") !=
                        std::string::npos;
    EXPECT_EQ(logged, c.logged) << c.config;
  }
}

TEST(Entry, BadFlagsPrintUsageAndExitWithTwo) {
  Sandbox dir;
  // runToExit runs the binary to completion with no harness environment. The unparsable port must
  // give exit status 2, an error naming the value, and a usage text that lists -nogui.
  auto r = runToExit(kKestrelixBinary, dir.path(), {"-port", "many"});
  EXPECT_EQ(r.exitStatus, 2);
  EXPECT_NE(r.err.find("invalid value \"many\" for flag -port"), std::string::npos);
  EXPECT_NE(r.err.find("-nogui"), std::string::npos);
  // No cache folder proves flag parsing fails before the data directory is laid out.
  EXPECT_FALSE(std::filesystem::exists(dir.file("cache")));  // nothing else started
}

TEST(Entry, ASecondProgramOnTheSameDataDirectorySaysSoAndLeaves) {
  Running first;
  ASSERT_TRUE(first.program->ok());
  // The second program gets port 0, so a port clash cannot be why it stops. It must exit with 1
  // and name the shared directory, without ever printing its started line.
  auto second = runToExit(kKestrelixBinary, first.dir.path(), {"-nogui", "-port", "0"});
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.err.find("数据目录已被另一个 Kestrelix 使用: " + first.dir.path()), std::string::npos) << second.err;
  EXPECT_EQ(second.err.find("Kestrelix 已启动"), std::string::npos);
  // The first program must still answer after the second one's attempt.
  EXPECT_EQ(first.client().Get("/")->status, 200);  // the first one is untouched
}

TEST(Entry, UnusableDataDirectoryIsFatal) {
  // A file where a directory belongs stops even root, unlike permission bits.
  Sandbox dir;
  // A regular file named "cache" sits where start-up creates that subdirectory (see the first
  // test), so initialisation fails.
  dir.write("cache", "not a directory");
  auto r = runToExit(kKestrelixBinary, dir.path(), {"-nogui"});
  // Failure to set up the data directory exits with 1, logs the initialisation error and never
  // reaches the started line.
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("初始化数据目录失败: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Kestrelix 已启动"), std::string::npos);
}
