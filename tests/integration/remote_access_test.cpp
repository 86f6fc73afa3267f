// Requests that really arrive from another address: the program runs in a
// network namespace of the test's own, reached over a veth pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/json.h"
#include "crypto/digest.h"
#include "fixtures/build_paths.h"
#include "harness.h"

using namespace testing_support;

namespace {

std::string ipTool() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// What a shell command prints; empty when it fails.
std::string output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A /30 of 10.231.0.0/16 for one test: the host's side of the veth pair is
// its first address, the program's side the second. Tests run side by side
// in separate processes; each holds a lock on the subnet it took while it
// lives (the system drops the lock however the process ends), and a subnet
// still on an interface, left by a run that could not clean up, is passed
// over. Taking the first free one keeps the lock files as few as the tests
// that ever ran at once.
class Subnet {
 public:
  static constexpr int kCount = 1 << 14;

  ~Subnet() {
    if (lock_ >= 0) close(lock_);
  }

  bool claim(const std::string& ip) {
    for (int index = 0; index < kCount; ++index) {
      const std::string lockPath =
          (std::filesystem::temp_directory_path() / ("ksx-remote-access-" + std::to_string(index) + ".lock")).string();
      const int fd = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        continue;
      }
      const std::string prefix = "10.231." + std::to_string(index / 64) + ".";
      const int first = (index % 64) * 4;
      if (!output(ip + " -o addr show to " + prefix + std::to_string(first) + "/30").empty()) {
        close(fd);
        continue;
      }
      lock_ = fd;
      index_ = index;
      hostSide = prefix + std::to_string(first + 1);
      programSide = prefix + std::to_string(first + 2);
      return true;
    }
    return false;
  }

  std::string hostSide, programSide;

  // Eight more addresses of the host's, for tests that need the program to
  // see several LAN devices: the /29 of 10.232.0.0/15 with the subnet's
  // number, so they are as much this test's own as the subnet is.
  std::string deviceBlock() const { return device(0) + "/29"; }
  std::string device(int k) const {
    const int n = index_ * 8 + k;
    return "10." + std::to_string(232 + n / 65536) + "." + std::to_string(n / 256 % 256) + "." + std::to_string(n % 256);
  }

 private:
  int lock_ = -1;
  int index_ = 0;
};

class RemoteAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ip = ipTool();
    // make test runs as root and make deps installs iproute2: a missing one is a broken set-up, not a reason to skip.
    ASSERT_TRUE(geteuid() == 0 && !ip.empty()) << "needs root and iproute2 for a network namespace";
    ASSERT_TRUE(subnet.claim(ip)) << "no free subnet for the namespace";
    programSide = subnet.programSide;
    // The names are unique while this process lives; interface names stay
    // within the system's 15 characters.
    const std::string id = std::to_string(getpid());
    ns = "ksx" + id;
    host = "ksxh" + id;
    const std::string peer = "ksxp" + id;
    const std::string in = ip + " netns exec " + ns + " " + ip;
    for (const std::string& cmd :
         {ip + " netns add " + ns, ip + " link add " + host + " type veth peer name " + peer,
          ip + " link set " + peer + " netns " + ns, ip + " addr add " + subnet.hostSide + "/30 dev " + host,
          ip + " link set " + host + " up", in + " addr add " + programSide + "/30 dev " + peer,
          in + " link set " + peer + " up", in + " link set lo up"}) {
      ASSERT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << "cannot set up a namespace: " << cmd;
    }
  }

  void TearDown() override {
    program.reset();
    // Deleting one end of the pair deletes both, wherever the other is,
    // before the subnet is given up.
    if (!host.empty()) std::system((ip + " link del " + host + " 2>/dev/null").c_str());
    if (!ns.empty()) std::system((ip + " netns del " + ns + " 2>/dev/null").c_str());
  }

  Subnet subnet;  // given up after TearDown
  std::string ip, ns, host, programSide;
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

  httplib::Client cli(programSide, program->port());
  cli.set_connection_timeout(5, 0);
  auto login = cli.Post("/api/login", R"({"password":"pw"})", "application/json");
  ASSERT_TRUE(login) << "no route into the namespace";
  ASSERT_EQ(login->status, 200);
  const std::string cookie = login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'));
  const httplib::Headers session = {{"Cookie", cookie}};

  auto app = cli.Get("/api/app", session);
  EXPECT_EQ(app->status, 200);
  EXPECT_EQ(Json::parse(app->body)["data"]["local"], false);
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
  httplib::Client cli(programSide, program->port());
  cli.set_connection_timeout(5, 0);
  auto login = [&](const char* password) {
    auto res = cli.Post("/api/login", Json{{"password", password}}.dump(), "application/json");
    return res && res->status == 200 ? httplib::Headers{{"Cookie", res->get_header_value("Set-Cookie").substr(0, res->get_header_value("Set-Cookie").find(';'))}}
                                     : httplib::Headers{};
  };
  const httplib::Headers first = login("pw");
  ASSERT_FALSE(first.empty()) << "no route into the namespace";

  // A new password ends the sessions of the old one.
  auto changed = cli.Put("/api/config", first, R"({"lanPassword":"second password"})", "application/json");
  ASSERT_EQ(changed->status, 200) << changed->body;
  EXPECT_EQ(cli.Get("/api/app", first)->status, 401);
  const httplib::Headers second = login("second password");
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

// What decides which folders the program writes and what the server's Java
// runs is changed at this machine only; a remote peer may send the values
// as they are, and change everything else.
TEST_F(RemoteAccess, JvmOptionsFoldersAndTheUpdateSourceAreChangedOnlyHere) {
  dir.write("config.json", R"({"source":"auto","listenLan":true,"accessPasswordHash":")" +
                               crypto::sha256Hex("pw") + R"("})");
  dir.write("servers/s/instance.json",
            R"({"name":"S","core":"paper","mc":"1.21.8","xmxMb":2048,"xmsMb":1024,"javaPath":"/usr/bin/java",)"
            R"("launchTarget":"jar:server.jar","extraJvm":["-Da=1"]})");
  program = std::make_unique<Program>(ip, dir.path(),
                                      std::vector<std::string>{"netns", "exec", ns, kKestrelixBinary, "-nogui", "-port", "0"},
                                      std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_TRUE(program->ok()) << program->stderrText();
  httplib::Client cli(programSide, program->port());
  cli.set_connection_timeout(5, 0);
  auto login = cli.Post("/api/login", R"({"password":"pw"})", "application/json");
  ASSERT_TRUE(login) << "no route into the namespace";
  ASSERT_EQ(login->status, 200);
  const httplib::Headers session = {
      {"Cookie", login->get_header_value("Set-Cookie").substr(0, login->get_header_value("Set-Cookie").find(';'))}};
  const std::string configBefore = dir.read("config.json");

  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* error;
  } cases[] = {
      {"/api/instances/S/settings", R"({"extraJvm":["-XX:OnOutOfMemoryError=touch /tmp/owned"]})", 403,
       "JVM 参数仅支持在本机修改（远程管理时请在主机上操作）"},
      {"/api/instances/S/settings", R"({"extraJvm":[]})", 403, "JVM 参数仅支持在本机修改（远程管理时请在主机上操作）"},
      {"/api/config", R"({"serversDir":"/tmp"})", 403, "存放目录、备份目录和更新源仅支持在本机修改（远程管理时请在主机上操作）"},
      {"/api/config", R"({"backupsDir":"/tmp"})", 403, "存放目录、备份目录和更新源仅支持在本机修改（远程管理时请在主机上操作）"},
      {"/api/config", R"({"updateRepo":"someone/else","webhookUrl":""})", 403,
       "存放目录、备份目录和更新源仅支持在本机修改（远程管理时请在主机上操作）"},
      {"/api/instances/Nobody/settings", R"({"extraJvm":["-Da=1"]})", 400, "实例不存在: Nobody"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    auto res = cli.Put(c.path, session, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(Json::parse(res->body)["error"], c.error);
  }
  EXPECT_EQ(dir.read("config.json"), configBefore) << "nothing changed";
  EXPECT_NE(dir.read("servers/s/instance.json").find("\"-Da=1\""), std::string::npos);

  // The values as they are, and everything else, pass.
  auto same = cli.Put("/api/instances/S/settings", session, R"({"xmxMb":3072,"extraJvm":["-Da=1"]})", "application/json");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->status, 200) << same->body;
  auto config = cli.Put("/api/config", session, R"({"serversDir":"","backupsDir":"","backupKeep":5})", "application/json");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 200) << config->body;
  EXPECT_NE(dir.read("servers/s/instance.json").find("\"xmxMb\": 3072"), std::string::npos);
}

// Six devices on the LAN guess wrong five times each, which uses up what
// the whole LAN may guess in a minute. Each of them, and any other device,
// is then held back; the owner at the program's own machine still logs in.
TEST_F(RemoteAccess, GuessesFromTheLANNeverLockTheOwnerOut) {
  dir.write("config.json", R"({"source":"auto","listenLan":true,"accessPasswordHash":")" +
                               crypto::sha256Hex("pw") + R"("})");
  program = std::make_unique<Program>(ip, dir.path(),
                                      std::vector<std::string>{"netns", "exec", ns, kKestrelixBinary, "-nogui", "-port", "0"},
                                      std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_TRUE(program->ok()) << program->stderrText();
  // The devices' addresses sit on the host's end of the pair; the program's
  // side routes them back through it.
  ASSERT_EQ(std::system((ip + " netns exec " + ns + " " + ip + " route add " + subnet.deviceBlock() + " via " +
                         subnet.hostSide + " 2>/dev/null").c_str()), 0);
  for (int k = 0; k < 7; ++k)
    ASSERT_EQ(std::system((ip + " addr add " + subnet.device(k) + "/32 dev " + host + " 2>/dev/null").c_str()), 0);
  auto from = [&](int k) {
    httplib::Client cli(programSide, program->port());
    cli.set_interface(subnet.device(k));
    cli.set_connection_timeout(5, 0);
    return cli;
  };

  std::atomic<int> wrong{0};
  {
    std::vector<std::jthread> devices;
    for (int k = 0; k < 6; ++k)
      devices.emplace_back([&, k] {
        auto cli = from(k);
        for (int i = 0; i < 5; ++i) {
          auto res = cli.Post("/api/login", Json{{"password", "guess" + std::to_string(i)}}.dump(), "application/json");
          if (res && res->status == 401) ++wrong;
        }
      });
  }
  ASSERT_EQ(wrong, 30) << program->stderrText();

  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(subnet.device(k));
    auto held = from(k).Post("/api/login", R"({"password":"pw"})", "application/json");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 429) << (k < 6 ? "its own five are used up" : "the LAN's thirty are used up");
    EXPECT_GE(std::stoi(held->get_header_value("Retry-After")), 30);
  }
  EXPECT_TRUE(waitFor([&] {
    const std::string log = program->stderrText();
    return log.find("登录失败: 密码错误，来源 " + subnet.device(0)) != std::string::npos &&
           log.find("登录尝试过多，暂时拒绝来源 " + subnet.device(6)) != std::string::npos;
  })) << program->stderrText();

  // The owner, on loopback inside the namespace.
  const std::string login = " netns exec " + ns + " curl -s -o /dev/null -w %{http_code} -H 'Content-Type: application/json'" +
                            " --data '{\"password\":\"pw\"}' http://127.0.0.1:" + std::to_string(program->port()) + "/api/login";
  EXPECT_EQ(output(ip + login), "200");
}
