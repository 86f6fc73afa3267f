// Creating servers from a warm cache. Run with `make bench`; the figures are
// counters, not assertions.
//   CreateFromWarmCache/MiB: the real program creates 20 vanilla servers of
//     one version one after another, the server jar (MiB in size; a real one
//     is about 50) already verified in cache/ by a first creation. Per
//     creation: the time from the request to the task's end, the same for a
//     plain copy of the jar, their ratio, the bytes the program wrote to
//     disk, and how often the jar was fetched again.
#include <filesystem>
#include <random>

#include "bench_support.h"
#include "fixtures/published_servers.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kCreations = 20;

// Bytes process `pid` caused to be written to storage so far.
long long storageWrites(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    long long value = 0;
    io >> value;
    if (key == "write_bytes:") return value;
  }
  return 0;
}

// A file of `mib` MiB that compresses as badly as a jar does.
void writeJar(const std::string& path, long mib) {
  std::mt19937_64 random(42);
  std::ofstream out(path, std::ios::binary);
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  for (long i = 0; i < mib; ++i) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(uint64_t)));
  }
}

struct Creations {
  explicit Creations(const std::string& jar) : jar(jar) {
    client.Put("/api/config", token, R"({"source":"official"})", "application/json");
    servers.publishManifest();
    servers.publishVersion("1.20.4");
  }

  std::string jar;
  testing_support::UpstreamServer upstream;
  testing_support::PublishedServers servers{upstream, jar, ""};
  RealProgram k{[this](const testing_support::Sandbox& box) { box.write("endpoints.json", upstream.endpointsJSON()); }};
  httplib::Client client = k.program.client();
  httplib::Headers token = {{"X-Token", k.program.token()}};

  // Creates `name` and waits for its task to end; whether it succeeded.
  bool create(const std::string& name) {
    const Json request = {{"name", name}, {"core", "vanilla"}, {"mc", "1.20.4"}, {"eula", true}};
    auto posted = client.Post("/api/instances", token, request.dump(), "application/json");
    if (!posted) return false;
    const std::string id = Json::parse(posted->body)["data"].value("taskId", "");
    for (;;) {
      auto polled = client.Get("/api/tasks/" + id, token);
      if (!polled) return false;
      const Json task = Json::parse(polled->body)["data"];
      if (task.value("ended", false)) return task.value("error", "").empty();
      std::this_thread::sleep_for(2ms);
    }
  }
};

void BM_CreateFromWarmCache(benchmark::State& state) {
  testing_support::Sandbox files;
  const std::string jar = files.file("server.jar");
  writeJar(jar, state.range(0));
  for (auto _ : state) {
    Creations c(jar);
    if (!c.create("warm-up")) return state.SkipWithError("the first creation failed");
    const int fetchesBefore = c.upstream.hits("/mojangData");
    const long long writesBefore = storageWrites(c.k.program.pid());

    const auto begun = Clock::now();
    for (int i = 0; i < kCreations; ++i)
      if (!c.create("server " + std::to_string(i))) return state.SkipWithError("a creation failed");
    const double createMs = millis(Clock::now() - begun) / kCreations;
    const long long written = storageWrites(c.k.program.pid()) - writesBefore;

    testing_support::Sandbox copies;
    const auto copyBegun = Clock::now();
    for (int i = 0; i < kCreations; ++i)
      fs::copy_file(jar, copies.file("server-" + std::to_string(i) + ".jar"));
    const double copyMs = millis(Clock::now() - copyBegun) / kCreations;

    state.SetIterationTime(createMs / 1000);
    state.counters["create_ms"] = createMs;
    state.counters["copy_ms"] = copyMs;
    state.counters["create_per_copy"] = createMs / copyMs;
    state.counters["written_bytes"] = static_cast<double>(written) / kCreations;
    state.counters["jar_bytes"] = static_cast<double>(fs::file_size(jar));
    state.counters["refetches"] = c.upstream.hits("/mojangData") - fetchesBefore;
  }
}
BENCHMARK(BM_CreateFromWarmCache)->Arg(2)->Arg(48)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
