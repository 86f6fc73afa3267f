// Peers on the network that try to lock everyone else out, against the real
// program. It runs in a network namespace of the test's own, reached over a
// veth pair from addresses of the test's choosing; the owner talks to it
// over the namespace's loopback, from a thread that has entered it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/json.h"
#include "crypto/password.h"
#include "fixtures/build_paths.h"
#include "fixtures/raw_client.h"
#include "harness.h"

using namespace std::chrono_literals;
using namespace testing_support;

namespace {

constexpr int kHostileAddresses = 10;
// More than any one address may hold, and together more than the program
// serves at once.
constexpr int kTriesPerAddress = 128;
constexpr size_t kCapPerAddress = 32;
constexpr int kRequests = 30;

std::string ipTool() {
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class LanPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    ip = ipTool();
    // make test runs as root and make deps installs iproute2: a missing one is a broken set-up.
    ASSERT_TRUE(geteuid() == 0 && !ip.empty()) << "needs root and iproute2 for a network namespace";
    // A /24 of 10.160.0.0/11 of this process's own, so tests running at once never share one.
    const int pid = getpid();
    net = "10." + std::to_string(160 + (pid >> 8) % 32) + "." + std::to_string(pid % 256) + ".";
    const std::string id = std::to_string(pid);
    ns = "ksxl" + id;
    const std::string host = "ksxlh" + id, peer = "ksxlp" + id;
    const std::string in = ip + " netns exec " + ns + " " + ip;
    std::vector<std::string> commands = {ip + " netns add " + ns,
                                         ip + " link add " + host + " type veth peer name " + peer,
                                         ip + " link set " + peer + " netns " + ns,
                                         in + " addr add " + programSide() + "/24 dev " + peer,
                                         in + " link set " + peer + " up",
                                         in + " link set lo up"};
    for (const std::string& address : peers()) commands.push_back(ip + " addr add " + address + "/24 dev " + host);
    commands.push_back(ip + " link set " + host + " up");
    for (const std::string& cmd : commands)
      ASSERT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << "cannot set up a namespace: " << cmd;
    // Every connection of the flood is a descriptor here.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      setrlimit(RLIMIT_NOFILE, &files);
    }

    // bcrypt at its lowest cost: cheap to check.
    auto hash = crypto::bcryptHash("pw", 4);
    ASSERT_TRUE(hash.ok());
    dir.write("config.json", R"({"source":"auto","listenLan":true,"accessPasswordHash":")" + *hash + R"("})");
    program = std::make_unique<Program>(ip, dir.path(),
                                        std::vector<std::string>{"netns", "exec", ns, kKestrelixBinary, "-nogui", "-port", "0"},
                                        std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_TRUE(program->ok()) << program->stderrText();
  }

  void TearDown() override {
    program.reset();
    if (!ns.empty()) std::system((ip + " netns del " + ns + " 2>/dev/null").c_str());
  }

  std::string programSide() const { return net + "1"; }
  std::string hostile(int i) const { return net + std::to_string(11 + i); }
  std::string device() const { return net + "50"; }
  std::string guesser(int i) const { return net + std::to_string(61 + i); }
  std::vector<std::string> peers() const {
    std::vector<std::string> all = {device()};
    for (int i = 0; i < kHostileAddresses; ++i) all.push_back(hostile(i));
    for (int i = 0; i < 7; ++i) all.push_back(guesser(i));
    return all;
  }

  // Runs `work` on a thread that has entered the program's namespace, where
  // 127.0.0.1 is the program's own loopback.
  void asOwner(const std::function<void()>& work) const {
    std::jthread([&] {
      const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      const bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0) close(fd);
      if (!entered) return ADD_FAILURE() << "cannot enter the namespace";
      work();
    });
  }

  httplib::Client fromNetwork(const std::string& source) const {
    httplib::Client cli(programSide(), program->port());
    cli.set_interface(source);
    cli.set_connection_timeout(5, 0);
    return cli;
  }

  // One request on a fresh connection: whether a whole 200 answer came within a second.
  bool answeredAtOnce(const std::string& source, const std::string& dest, const std::string& headers) const {
    RawConnection conn(program->port(), source, dest);
    if (!conn.connected()) return false;
    conn.send("GET /api/app HTTP/1.1\r\nHost: " + dest + ":" + std::to_string(program->port()) + "\r\n" + headers +
              "Connection: close\r\n\r\n");
    const std::string answer = conn.read(1s);
    return statusLine(answer) == "HTTP/1.1 200 OK" && answer.find("\"version\"") != std::string::npos;
  }

  std::string ip, ns, net;
  Sandbox dir;
  std::unique_ptr<Program> program;
};

// Each "Set-Cookie" of the answer, as "name=value".
std::vector<std::string> cookiesSet(const httplib::Result& res) {
  std::vector<std::string> out;
  const auto [from, to] = res->headers.equal_range("Set-Cookie");
  for (auto it = from; it != to; ++it) out.push_back(it->second.substr(0, it->second.find(';')));
  return out;
}

std::string joined(const std::vector<std::string>& cookies) {
  std::string out;
  for (const auto& c : cookies) out += (out.empty() ? "" : "; ") + c;
  return out;
}

TEST_F(LanPeers, AddressesHoldingAllTheyMayLockOutNeitherTheOwnerNorAnotherDevice) {
  auto login = fromNetwork(device()).Post("/api/login", R"({"password":"pw"})", "application/json");
  ASSERT_TRUE(login) << "no route into the namespace";
  ASSERT_EQ(login->status, 200);
  const std::string session = "Cookie: " + joined(cookiesSet(login)) + "\r\n";

  // Idle connections that never send a byte, as many as each address can open.
  std::vector<std::vector<std::unique_ptr<RawConnection>>> flood(kHostileAddresses);
  for (int a = 0; a < kHostileAddresses; ++a)
    for (int i = 0; i < kTriesPerAddress; ++i)
      flood[a].push_back(std::make_unique<RawConnection>(program->port(), hostile(a), programSide()));

  int owner = 0, lan = 0;
  asOwner([&] {
    for (int i = 0; i < kRequests; ++i)
      owner += answeredAtOnce("127.0.0.1", "127.0.0.1", "X-Token: " + program->token() + "\r\n");
  });
  for (int i = 0; i < kRequests; ++i) lan += answeredAtOnce(device(), programSide(), session);
  EXPECT_GE(owner, kRequests - 1) << "the owner on this machine got " << owner << " of " << kRequests;
  EXPECT_GE(lan, kRequests - 1) << "a device on the network got " << lan << " of " << kRequests;

  for (int a = 0; a < kHostileAddresses; ++a) {
    size_t held = 0;
    for (auto& conn : flood[a]) held += conn->connected() && !conn->closedAlready();
    EXPECT_EQ(held, kCapPerAddress) << hostile(a) << " holds all it may, and no more";
  }
}

}  // namespace
