// The HTTP front under load, on loopback. Run with `make bench`; the figures
// are counters (milliseconds, MiB, percent of one core), not assertions.
//   KeptAliveGets: GET /api/app from the real program over 50 kept-alive
//     connections: requests per second, p50 and p99 latency.
//   IdleConnections: the real program holding 1,000 idle connections:
//     resident memory, CPU over 3 s, and the time of one ordinary request.
//   EventStreams: 200 streams of one console that gets a line every 10 ms,
//     in-process: CPU of server and readers together, resident memory.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "fixtures/test_services.h"
#include "web/console_stream.h"
#include "web/http_server.h"

using namespace std::chrono_literals;

namespace {

void BM_KeptAliveGets(benchmark::State& state) {
  RealProgram k;
  for (auto _ : state) {
    const KeptAliveFigures figures = keptAliveRun(k.program.port(), k.request("/api/app"), 50, 400);
    state.SetIterationTime(figures.seconds);
    figures.report(state);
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
    state.counters["request_ms"] = millis(timedExchange(fresh, k.request("/api/app")));
    state.counters["cpu_percent"] = cpuPercent;
    state.counters["rss_MiB"] = static_cast<double>(testing_support::residentKiB(k.program.pid())) / 1024;
    state.counters["connected"] = static_cast<double>(
        std::count_if(idle.begin(), idle.end(), [](const auto& c) { return c->connected(); }));
  }
}
BENCHMARK(BM_IdleConnections)->Iterations(1)->Unit(benchmark::kSecond);

void BM_EventStreams(benchmark::State& state) {
  testing_support::TestServices t;
  procutil::Console console;
  t.router.add("GET", "/api/ticks", [&](const web::Request&) { return web::consoleStream(std::shared_ptr<procutil::Console>(std::shared_ptr<void>(), &console)); });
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
  std::jthread printer([&](std::stop_token stopping) {
    while (!stopping.stop_requested()) {
      console.Append("[12:34:56] [Server thread/INFO]: a line of a console");
      std::this_thread::sleep_for(10ms);
    }
  });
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
  printer = {};
  server.stop();
}
BENCHMARK(BM_EventStreams)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
