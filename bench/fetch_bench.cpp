// Fetch of a 256 MiB file from a loopback server with all three digests,
// next to the curl command line fetching the same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "crypto/digest.h"
#include "dl/fetch.h"
#include "dl/http_client.h"
#include "fixtures/http_fixture.h"
#include "fixtures/sandbox.h"

namespace {

// Size of the served file: 256 << 20 = 268,435,456 bytes, which is also the byte count each
// iteration reports.
constexpr size_t kSize = 256u << 20;

// Shared by all three benchmarks through served(). Declaration order matters: downloader is built
// from client, so client must come first.
struct Served {
  testing_support::Sandbox box;
  testing_support::FixtureServer server;
  dl::HTTPClient client;
  dl::Downloader downloader{client};
  dl::FetchSpec fetch;

  // Fills the file with xorshift output in 8-byte steps from a fixed seed, so the contents are the
  // same on every run. kSize is a multiple of 8, so every byte is written.
  Served() {
    std::string data(kSize, '\0');
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(&data[i], &x, 8);
    }
    // The expected digests are computed before the data is moved into the server, so they describe
    // exactly the bytes served.
    for (auto kind : {crypto::DigestKind::SHA1, crypto::DigestKind::SHA256, crypto::DigestKind::MD5}) {
      crypto::Digest d(kind);
      d.update(data);
      (kind == crypto::DigestKind::SHA1 ? fetch.sha1 : kind == crypto::DigestKind::SHA256 ? fetch.sha256 : fetch.md5) =
          d.hexFinal();
    }
    server.serveFile("/big.bin", std::move(data));
    fetch.urls = {server.url("/big.bin")};
    fetch.dest = box.file("big.bin");
  }
};

// A function-local static: the 256 MiB file and its digests are built once, on first use, then
// reused by every benchmark.
Served& served() {
  static Served s;
  return s;
}

void BM_Fetch256MiBAllDigests(benchmark::State& state) {
  auto& s = served();
  const Context ctx = Context::background();
  for (auto _ : state) {
    // Deleting the previous result means every iteration starts with no file at the destination.
    std::filesystem::remove(s.fetch.dest);
    auto r = s.downloader.Fetch(ctx, nullptr, s.fetch);
    if (!r) state.SkipWithError(r.error().message.c_str());
  }
  // Each completed iteration counts as one whole file for the throughput figure.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Fetch256MiBAllDigests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The transfer path alone, to tell network and disk costs from hashing.
void BM_Fetch256MiBNoDigest(benchmark::State& state) {
  auto& s = served();
  // A copy with the digests cleared, so the shared spec keeps them for the other benchmark.
  dl::FetchSpec fetch = s.fetch;
  fetch.sha1.clear();
  fetch.sha256.clear();
  fetch.md5.clear();
  const Context ctx = Context::background();
  for (auto _ : state) {
    std::filesystem::remove(fetch.dest);
    auto r = s.downloader.Fetch(ctx, nullptr, fetch);
    if (!r) state.SkipWithError(r.error().message.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Fetch256MiBNoDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlCommand256MiB(benchmark::State& state) {
  auto& s = served();
  const std::string dest = s.box.file("curl.bin");
  // Fetches the same URL into a separate file; `-s` silences progress output.
  const std::string cmd = "curl -s -o " + dest + " " + s.fetch.urls[0];
  for (auto _ : state) {
    std::filesystem::remove(dest);
    // Any nonzero exit status counts as a failure.
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_CurlCommand256MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
