// What reading running servers' CPU and memory costs. Run with `make bench`;
// the figures are counters, not assertions.
//   TreeUsage/N: one reading of N children (each a process with a child of
//     its own) through the system's process table: the CPU time of a round,
//     and that as a share of one core at the sampler's 2 s period.
//   SamplingIdleServers: the real program with 20 running servers that do
//     nothing (a stand-in "java" that sleeps): the program's whole CPU over
//     20 s, which is the sampler's, as a share of one core.
#include <time.h>

#include <cctype>
#include <filesystem>
#include <thread>

#include "base/json.h"
#include "bench_support.h"
#include "fixtures/fake_child.h"
#include "platform/process_stats.h"

using namespace std::chrono_literals;

namespace {

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long processCount() {
  long n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc"))
    if (std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0]))) ++n;
  return n;
}

void BM_TreeUsage(benchmark::State& state) {
  std::vector<std::unique_ptr<platform::Child>> children;
  for (int i = 0; i < state.range(0); ++i) {
    auto child = platform::spawn(testing_support::fakeChild({"grandchild"}));
    if (!child) return state.SkipWithError(child.error().message.c_str());
    children.push_back(std::move(*child));
  }
  std::vector<const platform::Child*> raw;
  for (const auto& c : children) raw.push_back(c.get());
  std::this_thread::sleep_for(200ms);  // the grandchildren are forked
  const double before = threadCpuSeconds();
  long rounds = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::treeUsage(raw));
    ++rounds;
  }
  const double perRound = (threadCpuSeconds() - before) / static_cast<double>(rounds);
  state.counters["cpu_ms_per_round"] = perRound * 1000;
  state.counters["core_percent_at_2s"] = perRound / 2 * 100;
  state.counters["processes_on_machine"] = static_cast<double>(processCount());
}
BENCHMARK(BM_TreeUsage)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_SamplingIdleServers(benchmark::State& state) {
  constexpr int kServers = 20;
  RealProgram k([](const testing_support::Sandbox& box) {
    box.write("sleeper.sh", "#!/bin/sh\nexec sleep 600\n");
    std::filesystem::permissions(box.file("sleeper.sh"), std::filesystem::perms::owner_all);
    for (int i = 0; i < kServers; ++i) {
      const std::string name = "idle-" + std::to_string(i);
      box.write("servers/" + name + "/instance.json",
                "{\"name\":\"" + name + "\",\"core\":\"velocity\",\"mc\":\"3.4.0\",\"javaMajor\":21,\"javaPath\":\"" +
                    box.file("sleeper.sh") + "\",\"xmxMb\":1024,\"xmsMb\":512,\"launchTarget\":\"jar:server.jar\"," +
                    "\"createdAt\":\"2025-03-01T14:05:09+08:00\"}");
    }
  });
  for (int i = 0; i < kServers; ++i)
    k.program.client().Post("/api/instances/idle-" + std::to_string(i) + "/start", {{"X-Token", k.program.token()}},
                             "{}", "application/json");
  std::this_thread::sleep_for(3s);  // the starts settle
  for (auto _ : state) {
    const double before = cpuSeconds(k.program.pid());
    std::this_thread::sleep_for(20s);
    const double used = cpuSeconds(k.program.pid()) - before;
    state.counters["program_core_percent"] = used / 20 * 100;
    state.SetIterationTime(20);
  }
  auto stats = k.program.client().Get("/api/stats", {{"X-Token", k.program.token()}});
  state.counters["servers_sampled"] =
      stats ? static_cast<double>(Json::parse(stats->body)["data"].size()) : -1;
}
BENCHMARK(BM_SamplingIdleServers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
