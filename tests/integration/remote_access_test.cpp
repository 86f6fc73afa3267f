// Requests that really arrive from another address: the program runs in a
// network namespace of the test's own, reached over a veth pair.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/json.h"
#include "crypto/digest.h"
#include "fixtures/build_paths.h"
#include "harness.h"

using namespace testing_support;

namespace {

const char* kProgramSide = "10.231.7.2";

std::string ipTool() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

class RemoteAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ip = ipTool();
    if (geteuid() != 0 || ip.empty()) GTEST_SKIP() << "needs root and iproute2 for a network namespace";
    const std::string id = std::to_string(getpid());
    ns = "ksx" + id;
    const std::string host = "ksxh" + id, peer = "ksxp" + id;
    const std::string in = ip + " netns exec " + ns + " " + ip;
    for (const std::string& cmd :
         {ip + " netns add " + ns, ip + " link add " + host + " type veth peer name " + peer,
          ip + " link set " + peer + " netns " + ns, ip + " addr add 10.231.7.1/30 dev " + host,
          ip + " link set " + host + " up", in + " addr add " + kProgramSide + "/30 dev " + peer,
          in + " link set " + peer + " up", in + " link set lo up"}) {
      if (std::system((cmd + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "cannot set up a namespace: " << cmd;
    }
  }

  void TearDown() override {
    program.reset();
    if (!ns.empty()) std::system((ip + " netns del " + ns + " 2>/dev/null").c_str());
  }

  std::string ip, ns;
  Sandbox dir;
  std::unique_ptr<Program> program;
};

}  // namespace

TEST_F(RemoteAccess, DesktopOperationsAreReservedToThisMachine) {
  dir.write("config.json", R"({"source":"auto","listenLan":true,"accessPasswordHash":")" +
                               crypto::sha256Hex("pw") + R"("})");
  program = std::make_unique<Program>(ip, dir.path(),
                                      std::vector<std::string>{"netns", "exec", ns, kKestrelixBinary, "-nogui", "-port", "0"},
                                      std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_TRUE(program->ok()) << program->stderrText();

  httplib::Client cli(kProgramSide, program->port());
  cli.set_connection_timeout(5, 0);
  auto login = cli.Post("/api/login", R"({"password":"pw"})", "application/json");
  ASSERT_TRUE(login) << "no route into the namespace";
  ASSERT_EQ(login->status, 200);
  const std::string cookie = login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'));
  const httplib::Headers session = {{"Cookie", cookie}};

  EXPECT_EQ(cli.Get("/api/app", session)->status, 200);
  auto pick = cli.Post("/api/pickdir", session, "", "application/json");
  EXPECT_EQ(pick->status, 403);
  EXPECT_EQ(Json::parse(pick->body)["error"], "文件夹选择仅支持在本机操作（远程管理时请手动填写路径）");
  auto open = cli.Post("/api/openpath", session, R"({"path":"/"})", "application/json");
  EXPECT_EQ(open->status, 403);
  EXPECT_EQ(Json::parse(open->body)["error"], "打开目录仅支持在本机操作");
  auto addJava = cli.Post("/api/javas/add", session, R"({"path":"/usr/bin/java"})", "application/json");
  EXPECT_EQ(addJava->status, 403);
  EXPECT_EQ(Json::parse(addJava->body)["error"], "添加本机 Java 仅支持在本机操作");
}

TEST_F(RemoteAccess, TurningLANOffLocksRemotePeersOutAtOnce) {
  dir.write("config.json", R"({"source":"auto","listenLan":true,"accessPasswordHash":")" +
                               crypto::sha256Hex("pw") + R"("})");
  program = std::make_unique<Program>(ip, dir.path(),
                                      std::vector<std::string>{"netns", "exec", ns, kKestrelixBinary, "-nogui", "-port", "0"},
                                      std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_TRUE(program->ok()) << program->stderrText();
  httplib::Client cli(kProgramSide, program->port());
  cli.set_connection_timeout(5, 0);
  auto login = [&](const char* password) {
    auto res = cli.Post("/api/login", Json{{"password", password}}.dump(), "application/json");
    return res && res->status == 200 ? httplib::Headers{{"Cookie", res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'))}}
                                     : httplib::Headers{};
  };
  const httplib::Headers first = login("pw");
  ASSERT_FALSE(first.empty()) << "no route into the namespace";

  // A new password ends the sessions of the old one.
  auto changed = cli.Put("/api/config", first, R"({"lanPassword":"pw2"})", "application/json");
  ASSERT_EQ(changed->status, 200) << changed->body;
  EXPECT_EQ(cli.Get("/api/app", first)->status, 401);
  const httplib::Headers second = login("pw2");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(cli.Get("/api/app", second)->status, 200);

  // LAN access off: the socket still listens everywhere until the restart,
  // yet a remote peer gets nothing, whatever Host it names.
  auto off = cli.Put("/api/config", second, R"({"listenLan":false})", "application/json");
  ASSERT_EQ(off->status, 200) << off->body;
  for (const httplib::Headers& headers : {second, httplib::Headers{{"Host", "127.0.0.1"}}, httplib::Headers{}}) {
    auto res = cli.Get("/api/app", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body, "forbidden host\n");
  }
  EXPECT_EQ(cli.Get("/")->status, 403);
}
