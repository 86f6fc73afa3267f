#pragma once
// What the benchmarks share: the real program in a fresh data directory,
// timed exchanges over raw connections, and the figures of a process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/build_paths.h"
#include "fixtures/program.h"
#include "fixtures/raw_client.h"
#include "fixtures/sandbox.h"

using Clock = std::chrono::steady_clock;

inline double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system CPU of process `pid` so far, in seconds.
inline double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 1; i <= 13 && stat >> field; ++i) {
  }
  long user = 0, system = 0;
  stat >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The program the HTTP benchmarks start: this build's, or another build's
// named by KSX_BENCH_BINARY (to measure an older version beside this one).
inline std::string programUnderTest() {
  const char* other = std::getenv("KSX_BENCH_BINARY");
  return other && *other ? other : testing_support::kKestrelixBinary;
}

struct RealProgram {
  // `prepare` lays out the data directory before the start.
  explicit RealProgram(const std::function<void(const testing_support::Sandbox&)>& prepare = nullptr)
      : program(start(dir, prepare)) {
    waitUntilQuiet();
  }

  std::string request(const std::string& path) const {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + program.token() + "\r\n\r\n";
  }

  testing_support::Sandbox dir;
  testing_support::Program program;

 private:
  // The start-up work (the Java scan's probes) would count against the
  // first figures: wait until the program's CPU time stands still for half
  // a second, or 15 s have passed.
  void waitUntilQuiet() const {
    using namespace std::chrono_literals;
    const auto giveUp = Clock::now() + 15s;
    double before = cpuSeconds(program.pid());
    while (Clock::now() < giveUp) {
      std::this_thread::sleep_for(500ms);
      const double now = cpuSeconds(program.pid());
      if (now == before) return;
      before = now;
    }
  }

  static testing_support::Program start(const testing_support::Sandbox& dir,
                                        const std::function<void(const testing_support::Sandbox&)>& prepare) {
    if (prepare) prepare(dir);
    return testing_support::Program(programUnderTest(), dir.path(), {"-nogui", "-port", "0"},
                                    {"XDG_CONFIG_HOME=" + dir.file("xdg"), "DISPLAY=", "WAYLAND_DISPLAY="});
  }
};

// Sends `request` on `conn` and waits for its whole answer; the time it took.
inline Clock::duration timedExchange(testing_support::RawConnection& conn, const std::string& request) {
  using namespace std::chrono_literals;
  const auto begun = Clock::now();
  conn.send(request);
  std::string answer = conn.read(10s, "\r\n\r\n");
  const size_t at = answer.find("Content-Length: ");
  const size_t length = at == std::string::npos ? 0 : std::stoul(answer.substr(at + 16));
  const size_t bodyStart = answer.find("\r\n\r\n") + 4;
  while (answer.size() - bodyStart < length) {
    const std::string more = conn.read(10s, "\n");  // the envelope ends with a newline
    if (more.empty()) break;
    answer += more;
  }
  return Clock::now() - begun;
}

struct KeptAliveFigures {
  double seconds = 0;
  std::vector<double> latencies;  // milliseconds, sorted

  void report(benchmark::State& state) const {
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
  }
};

// `perConnection` requests on each of `connections` kept-alive connections at once.
inline KeptAliveFigures keptAliveRun(int port, const std::string& request, int connections, int perConnection) {
  std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
  const auto begun = Clock::now();
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < connections; ++c) {
      clients.emplace_back([&, c] {
        testing_support::RawConnection conn(port);
        for (int i = 0; i < perConnection; ++i) latencies[c].push_back(millis(timedExchange(conn, request)));
      });
    }
  }
  KeptAliveFigures figures;
  figures.seconds = millis(Clock::now() - begun) / 1000;
  for (const auto& l : latencies) figures.latencies.insert(figures.latencies.end(), l.begin(), l.end());
  std::sort(figures.latencies.begin(), figures.latencies.end());
  return figures;
}
