// A running server's console: the fake Minecraft server under the real
// program. Run with `make bench`; the figures are counters, not assertions.
//   CatReference: `cat` of the same 1,000,000 lines into a pipe, lines/s.
//   ConsoleIngest/C: the server writes 1,000,000 lines as fast as it can,
//     with C console streams reading over HTTP: lines/s into the console,
//     and the fewest lines any stream received.
//   ConsoleLatency: 1,000 lines/s for 5 s to one stream: p50 and p99 from
//     the server's write to the stream's read, and the program's CPU.
//   SlowReaders: 500 console streams, 400 of them reading a few kB a
//     second, while the server prints 2,000 lines/s (every 100th of 100 kB)
//     for 10 s: the program's peak memory above its idle figure, GET /api/app
//     p99 and worst time meanwhile, and how many slow streams were let go.
#include <cstdio>
#include <thread>

#include "bench_support.h"
#include "fixtures/fake_server.h"

using namespace std::chrono_literals;

namespace {

constexpr int kLines = 1'000'000;

std::string consoleRequest(const RealProgram& k) {
  return "GET /api/instances/Fake/console HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + k.program.token() + "\r\n\r\n";
}

void command(const RealProgram& k, const std::string& cmd) {
  k.program.client().Post("/api/instances/Fake/command", {{"X-Token", k.program.token()}},
                          Json{{"cmd", cmd}}.dump(), "application/json");
}

// The program with the fake server running.
struct RunningServer {
  RealProgram k{[](const testing_support::Sandbox& box) { testing_support::layOutServer(box, {}); }};
  RunningServer() {
    k.program.client().Post("/api/instances/Fake/start", {{"X-Token", k.program.token()}}, "{}", "application/json");
    testing_support::RawConnection conn(k.program.port());
    conn.send(consoleRequest(k));
    conn.read(30s, "Done (");
  }
};

// Occurrences of `what` in `text`.
long count(const std::string& text, const std::string& what) {
  long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

void BM_CatReference(benchmark::State& state) {
  testing_support::Sandbox box;
  std::string lines;
  for (int i = 0; i < kLines; ++i) lines += "line " + std::to_string(i) + "\n";
  box.write("lines.txt", lines);
  for (auto _ : state) {
    const auto begun = Clock::now();
    FILE* pipe = popen(("cat " + box.file("lines.txt")).c_str(), "r");
    char buf[65536];
    long got = 0;
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) got += static_cast<long>(n);
    pclose(pipe);
    state.SetIterationTime(millis(Clock::now() - begun) / 1000);
    state.counters["lines_per_s"] = kLines / (millis(Clock::now() - begun) / 1000);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_CatReference)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConsoleIngest(benchmark::State& state) {
  RunningServer server;
  const int clients = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::vector<long> received(static_cast<size_t>(clients));
    std::vector<std::jthread> readers;
    std::atomic<int> ready{0};
    for (int c = 0; c < clients; ++c) {
      readers.emplace_back([&, c] {
        testing_support::RawConnection conn(server.k.program.port());
        conn.send(consoleRequest(server.k));
        conn.read(5s, "Done (");
        ++ready;
        std::string tail;
        for (;;) {
          const std::string piece = conn.readSome(3s);  // silence: the rest was lost for this stream
          if (piece.empty()) return;
          received[c] += count(tail + piece, "data: \"line ") - count(tail, "data: \"line ");
          tail = (tail + piece).substr(tail.size() + piece.size() > 32 ? tail.size() + piece.size() - 32 : 0);
          if (tail.find("burst done") != std::string::npos) return;
        }
      });
    }
    while (ready < clients) std::this_thread::sleep_for(10ms);
    const auto begun = Clock::now();
    command(server.k, "burst " + std::to_string(kLines));
    if (clients == 0) {
      // No stream: look for the last line in the console's buffer.
      for (;;) {
        testing_support::RawConnection conn(server.k.program.port());
        conn.send(consoleRequest(server.k));
        if (conn.read(2s, "burst done").find("burst done") != std::string::npos) break;
      }
    }
    readers.clear();
    const double seconds = millis(Clock::now() - begun) / 1000;
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = kLines / seconds;
    if (clients > 0) state.counters["fewest_received"] = static_cast<double>(*std::min_element(received.begin(), received.end()));
  }
}
BENCHMARK(BM_ConsoleIngest)->Arg(0)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ConsoleLatency(benchmark::State& state) {
  RunningServer server;
  for (auto _ : state) {
    testing_support::RawConnection conn(server.k.program.port());
    conn.send(consoleRequest(server.k));
    conn.read(5s, "Done (");
    const double cpuBefore = cpuSeconds(server.k.program.pid());
    command(server.k, "paced 5000 1000");
    std::vector<double> latencies;
    std::string pending;
    for (bool done = false; !done;) {
      const std::string piece = conn.read(10s, "\n\n");
      const auto arrived = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
      if (piece.empty()) break;
      pending += piece;
      for (size_t at; (at = pending.find("data: \"sent ")) != std::string::npos;) {
        const long long sent = std::stoll(pending.substr(at + 12));
        latencies.push_back(static_cast<double>(arrived - sent) / 1e6);
        pending.erase(0, at + 12);
      }
      done = pending.find("paced done") != std::string::npos;
    }
    const double cpuPercent = (cpuSeconds(server.k.program.pid()) - cpuBefore) / 5 * 100;
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["lines"] = static_cast<double>(latencies.size());
    state.counters["program_cpu_percent"] = cpuPercent;
  }
}
BENCHMARK(BM_ConsoleLatency)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SlowReaders(benchmark::State& state) {
  RunningServer server;
  const int pid = server.k.program.pid();
  constexpr int kFast = 100, kSlow = 400;
  for (auto _ : state) {
    const double idleKiB = static_cast<double>(testing_support::residentKiB(pid));
    std::vector<std::unique_ptr<testing_support::RawConnection>> slow, fast;
    for (int i = 0; i < kSlow + kFast; ++i) {
      auto conn = std::make_unique<testing_support::RawConnection>(server.k.program.port());
      if (i < kSlow) conn->setReceiveBuffer(4096);
      conn->send(consoleRequest(server.k));
      (i < kSlow ? slow : fast).push_back(std::move(conn));
    }
    std::atomic<bool> done{false};
    std::vector<std::jthread> readers;
    for (int group = 0; group < 10; ++group)
      readers.emplace_back([&, group] {
        while (!done)
          for (int i = group; i < kFast; i += 10) fast[i]->readSome(1ms);
      });
    readers.emplace_back([&] {  // a few kB a second each
      while (!done) {
        for (auto& conn : slow) conn->readSome(0ms);
        std::this_thread::sleep_for(1s);
      }
    });
    double peakKiB = idleKiB;
    std::vector<double> appLatencies;
    testing_support::RawConnection app(server.k.program.port());
    command(server.k, "chatty 10 2000");
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      appLatencies.push_back(millis(timedExchange(app, server.k.request("/api/app"))));
      peakKiB = std::max(peakKiB, static_cast<double>(testing_support::residentKiB(pid)));
      std::this_thread::sleep_for(20ms);
    }
    done = true;
    readers.clear();
    int letGo = 0;
    for (auto& conn : slow) letGo += conn->closedWithin(20ms) ? 1 : 0;
    std::sort(appLatencies.begin(), appLatencies.end());
    state.counters["peak_above_idle_MiB"] = (peakKiB - idleKiB) / 1024;
    state.counters["app_p99_ms"] = appLatencies[appLatencies.size() * 99 / 100];
    state.counters["app_max_ms"] = appLatencies.back();
    state.counters["slow_streams_let_go"] = letGo;
  }
}
BENCHMARK(BM_SlowReaders)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
