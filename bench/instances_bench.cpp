// Instances on disk, as the program loads and lists them. Run with
// `make bench`; the figures are counters, not assertions.
//   StartWithInstances/N: the real program with N instance folders: time
//     from starting it to the first answer of GET /api/instances.
//   InstanceList: GET /api/instances with 100 instances over 50 kept-alive
//     connections: requests per second, p50 and p99 latency, and the
//     program's CPU time per request.
//   IdleWithInstances: resident memory of the idle program with 50 instances.
#include <thread>

#include "bench_support.h"
#include "fixtures/build_paths.h"

using namespace std::chrono_literals;

namespace {

void layOutInstances(const testing_support::Sandbox& box, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = "server-" + std::to_string(i);
    box.write("servers/" + name + "/instance.json",
              "{\"name\":\"" + name + "\",\"core\":\"paper\",\"mc\":\"1.21.8\",\"build\":\"60\",\"javaMajor\":21,"
              "\"javaPath\":\"/usr/bin/java\",\"xmxMb\":2048,\"xmsMb\":1024,\"launchTarget\":\"jar:server.jar\","
              "\"policies\":{\"crashRestart\":false},\"createdAt\":\"2025-03-01T14:05:09+08:00\"}");
    box.write("servers/" + name + "/server.properties",
              "#Minecraft server properties\nserver-port=" + std::to_string(25565 + i) +
                  "\nmax-players=20\nmotd=\\u4f60\\u597d\n");
  }
}

void BM_StartWithInstances(benchmark::State& state) {
  for (auto _ : state) {
    testing_support::Sandbox box;
    layOutInstances(box, static_cast<int>(state.range(0)));
    const auto begun = Clock::now();
    testing_support::Program program(programUnderTest(), box.path(), {"-nogui", "-port", "0"},
                                     {"XDG_CONFIG_HOME=" + box.file("xdg"), "DISPLAY=", "WAYLAND_DISPLAY="});
    testing_support::RawConnection conn(program.port());
    timedExchange(conn, "GET /api/instances HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Token: " + program.token() + "\r\n\r\n");
    state.SetIterationTime(millis(Clock::now() - begun) / 1000);
  }
}
BENCHMARK(BM_StartWithInstances)->Arg(0)->Arg(100)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InstanceList(benchmark::State& state) {
  RealProgram k([](const testing_support::Sandbox& box) { layOutInstances(box, 100); });
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds(k.program.pid());
    const KeptAliveFigures figures = keptAliveRun(k.program.port(), k.request("/api/instances"), 50, 200);
    state.SetIterationTime(figures.seconds);
    figures.report(state);
    state.counters["server_cpu_ms_per_request"] =
        (cpuSeconds(k.program.pid()) - cpuBefore) * 1000 / static_cast<double>(figures.latencies.size());
  }
}
BENCHMARK(BM_InstanceList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleWithInstances(benchmark::State& state) {
  RealProgram k([](const testing_support::Sandbox& box) { layOutInstances(box, 50); });
  testing_support::RawConnection conn(k.program.port());
  timedExchange(conn, k.request("/api/instances"));
  for (auto _ : state) {
    std::this_thread::sleep_for(1s);
    state.counters["rss_MiB"] = static_cast<double>(testing_support::residentKiB(k.program.pid())) / 1024;
  }
}
BENCHMARK(BM_IdleWithInstances)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
