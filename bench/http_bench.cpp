// The HTTP front under load, on loopback. Run with `make bench`; the figures
// are counters (milliseconds, MiB, percent of one core), not assertions.
//   KeptAliveGets: GET /api/app from the real program over 50 kept-alive
//     connections: requests per second, p50 and p99 latency.
//   IdleConnections: the real program holding 1,000 idle connections:
//     resident memory, CPU over 3 s, and the time of one ordinary request.
//   EventStreams: 200 streams each sent a line every 10 ms by an in-process
//     server: CPU of server and readers together, resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/program.h"
#include "fixtures/raw_client.h"
#include "fixtures/sandbox.h"
#include "fixtures/test_services.h"
#include "web/http_server.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system CPU of process `pid` so far, in seconds.
double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 1; i <= 13 && stat >> field; ++i) {
  }
  long user = 0, system = 0;
  stat >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct RealProgram {
  testing_support::Sandbox dir;
  testing_support::Program program{KSX_BINARY, dir.path(), {"-nogui", "-port", "0"},
                                   {"XDG_CONFIG_HOME=" + dir.file("xdg"), "DISPLAY=", "WAYLAND_DISPLAY="}};

  std::string request() const {
    return "GET /api/app HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + program.token() + "\r\n\r\n";
  }
};

// Sends `request` on `conn` and waits for its whole answer; the time it took.
Clock::duration timedExchange(testing_support::RawConnection& conn, const std::string& request) {
  const auto begun = Clock::now();
  conn.send(request);
  const std::string head = conn.read(10s, "\r\n\r\n");
  const size_t at = head.find("Content-Length: ");
  const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
  const size_t bodyStart = head.find("\r\n\r\n") + 4;
  if (head.size() - bodyStart < length) conn.read(10s, "\n");  // the envelope ends with a newline
  return Clock::now() - begun;
}

void BM_KeptAliveGets(benchmark::State& state) {
  RealProgram k;
  constexpr int kConnections = 50, kPerConnection = 400;
  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(kConnections);
    const auto begun = Clock::now();
    {
      std::vector<std::jthread> clients;
      for (int c = 0; c < kConnections; ++c) {
        clients.emplace_back([&, c] {
          testing_support::RawConnection conn(k.program.port());
          for (int i = 0; i < kPerConnection; ++i) latencies[c].push_back(millis(timedExchange(conn, k.request())));
        });
      }
    }
    const double seconds = millis(Clock::now() - begun) / 1000;
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    state.SetIterationTime(seconds);
    state.counters["requests_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["p50_ms"] = all[all.size() / 2];
    state.counters["p99_ms"] = all[all.size() * 99 / 100];
  }
}
BENCHMARK(BM_KeptAliveGets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleConnections(benchmark::State& state) {
  RealProgram k;
  constexpr int kIdle = 1000, kPerSource = 50;  // under the per-address cap
  std::vector<std::unique_ptr<testing_support::RawConnection>> idle;
  for (int i = 0; i < kIdle; ++i)
    idle.push_back(std::make_unique<testing_support::RawConnection>(
        k.program.port(), "127.0.1." + std::to_string(1 + i / kPerSource)));
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds(k.program.pid());
    std::this_thread::sleep_for(3s);
    const double cpuPercent = (cpuSeconds(k.program.pid()) - cpuBefore) / 3 * 100;
    testing_support::RawConnection fresh(k.program.port(), "127.0.2.1");
    state.counters["request_ms"] = millis(timedExchange(fresh, k.request()));
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["rss_MiB"] = static_cast<double>(testing_support::residentKiB(k.program.pid())) / 1024;
    state.counters["connected"] = static_cast<double>(
        std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->connected(); }));
  }
}
BENCHMARK(BM_IdleConnections)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EventStreams(benchmark::State& state) {
  testing_support::TestServices t;
  t.router.add("GET", "/api/ticks", [](const web::Request&) {
    web::Reply reply;
    reply.contentType = "text/event-stream";
    reply.stream = [](web::StreamSink& sink) {
      while (sink.write("data: [12:34:56] [Server thread/INFO]: a line of a console\n\n")) sink.ctx().sleepFor(10ms);
    };
    return reply;
  });
  web::HttpServer server(t.router, *t.access);
  const int port = *server.bind("127.0.0.1", 0);
  server.serveInBackground(nullptr);
  constexpr int kStreams = 200, kPerSource = 50;
  std::atomic<bool> stop{false};
  std::atomic<long> received{0};
  std::vector<std::jthread> readers;
  for (int i = 0; i < kStreams; ++i) {
    readers.emplace_back([&, i] {
      testing_support::RawConnection conn(port, "127.0.3." + std::to_string(1 + i / kPerSource));
      conn.send("GET /api/ticks HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + t.access->launchToken() + "\r\n\r\n");
      while (!stop) received += static_cast<long>(conn.read(100ms).size());
    });
  }
  std::this_thread::sleep_for(1s);
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds(getpid());
    const long bytesBefore = received;
    std::this_thread::sleep_for(3s);
    state.counters["cpu_percent"] = (cpuSeconds(getpid()) - cpuBefore) / 3 * 100;
    state.counters["MiB_per_s"] = static_cast<double>(received - bytesBefore) / 3 / (1 << 20);
    state.counters["rss_MiB"] = static_cast<double>(testing_support::residentKiB(getpid())) / 1024;
  }
  stop = true;
  readers.clear();
  server.stop();
}
BENCHMARK(BM_EventStreams)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
