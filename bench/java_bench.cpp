// Java runtimes: the figures are counters, not assertions.
//   JavaScan20: probing 20 candidates whose launchers answer after 200 ms;
//     the ideal is ceil(20 / 8) rounds of 200 ms, "vs_ideal" the ratio.
//   Extract50MiB / TarCommand50MiB: unpacking a 50 MiB .tar.gz shaped like
//     a runtime (one large module file, many small ones) with the program's
//     extraction and with `tar -xzf`, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "archives/extract.h"
#include "fixtures/fake_java.h"
#include "fixtures/sandbox.h"
#include "fixtures/tarball.h"
#include "java/candidates.h"
#include "java/probe.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Sandbox;

constexpr int kCandidates = 20;
// (kCandidates + 7) / 8 is integer division, taking the ceiling: 27 / 8 = 3 rounds, times 200.0,
// gives 600 ms. Writing 8.0 here would give 675 instead.
constexpr double kIdealScanMs = (kCandidates + 7) / 8 * 200.0;

// Each candidate is a fake launcher under jdk-i/bin/java whose banner reports version 17.0.i, so
// all 20 are distinct.
void BM_JavaScan20(benchmark::State& state) {
  Sandbox box;
  std::vector<std::string> offered;
  for (int i = 0; i < kCandidates; ++i)
    offered.push_back(testing_support::writeFakeJava(box, "jdk-" + std::to_string(i) + "/bin/java",
                                                     testing_support::javaBanner("17.0." + std::to_string(i)), 0,
                                                     "0.2"));
  // Accumulated across iterations and averaged over state.iterations() at the end.
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The timed span covers both accepting the candidates into the runtimes folder and probing
    // them.
    const auto found = java::probeAll(java::acceptCandidates(offered, box.file("runtimes")), Context::background());
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The scan must return every one of the 20 candidates; any shortfall marks the run as skipped.
    if (found.size() != kCandidates) state.SkipWithError("not every fake Java answered");
  }
  state.counters["ideal_ms"] = kIdealScanMs;
  // Mean time per scan over the ideal. For example, 5 scans totalling 3300 ms give 660 / 600 =
  // 1.1.
  state.counters["vs_ideal"] = totalMs / static_cast<double>(state.iterations()) / kIdealScanMs;
}
BENCHMARK(BM_JavaScan20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The source tree holds one 44 MiB modules file, 40 libraries of 150 KiB, and 300 license files of
// 20,000 copies of a single letter, all packed under jdk-17.
struct Runtime {
  Sandbox box;
  // Initialized from box, so box must stay declared above it.
  std::string archive = box.file("runtime.tar.gz");

  Runtime() {
    testing_support::writeNoise(box.file("src/jdk-17/lib/modules"), 44L << 20);
    for (int i = 0; i < 40; ++i)
      testing_support::writeNoise(box.file("src/jdk-17/lib/lib" + std::to_string(i) + ".so"), 150L << 10);
    for (int i = 0; i < 300; ++i)
      box.write("src/jdk-17/legal/m" + std::to_string(i) + "/LICENSE", std::string(20'000, 'a' + i % 26));
    testing_support::makeTarball(archive, box.file("src"), "jdk-17");
  }
};

// Built once and shared by both extraction benchmarks, so they unpack the same archive.
Runtime& runtime() {
  static Runtime r;
  return r;
}

void BM_Extract50MiB(benchmark::State& state) {
  auto& r = runtime();
  const std::string target = r.box.file("target");
  for (auto _ : state) {
    // Removing the previous extraction is kept out of the timed span.
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
    if (auto done = archives::ExtractInto(r.archive, target); !done) state.SkipWithError(done.error().message.c_str());
  }
  // Reports the compressed size of the archive, not the size of the unpacked tree.
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(r.archive)) / (1 << 20);
}
BENCHMARK(BM_Extract50MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TarCommand50MiB(benchmark::State& state) {
  auto& r = runtime();
  const std::string target = r.box.file("tar-target");
  const std::string command = "tar -xzf '" + r.archive + "' -C '" + target + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(target);
    // `tar -C` needs the target directory to already exist, so it is recreated untimed before each
    // run.
    fs::create_directories(target);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("tar failed");
  }
}
BENCHMARK(BM_TarCommand50MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
