#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "crypto/digest.h"
#include "dl/fetch.h"
#include "dl/http_client.h"
#include "dl/internal.h"
#include "fixtures/http_fixture.h"
#include "fixtures/sandbox.h"

using namespace std::chrono_literals;
using testing_support::FixtureServer;
using testing_support::Sandbox;

namespace {

// Deterministic filler from a linear congruential step, where each char takes bits 16 to 23 of the
// state: with seed 1, the first step gives 1103527590, so the first byte is 198. A different seed
// gives different bytes of the same length.
std::string bytes(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// Hex digest of data in the given algorithm, used as the expected value in a FetchSpec.
std::string hex(crypto::DigestKind kind, const std::string& data) {
  crypto::Digest d(kind);
  d.update(data);
  return d.hexFinal();
}

std::string upper(std::string s) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 0x7F.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Keeps every (done, total) pair that Fetch reports; fn captures this, so the log must outlive the
// fetch.
struct ProgressLog {
  std::vector<std::pair<int64_t, int64_t>> calls;
  dl::Progress fn() {
    return [this](int64_t done, int64_t total) { calls.emplace_back(done, total); };
  }
};

// Short waits so that retry paths run in milliseconds.
dl::Timing shortWaits() {
  // The stall limit stays long so that a healthy transfer is not cut, a 20 ms passDelay stands in
  // for the real delays between passes, and documentLimit bounds each document fetch.
  dl::Timing t;
  t.stallLimit = 20s;
  t.passDelay = 20ms;
  t.documentLimit = 3s;
  return t;
}

// Like shortWaits, but with a 400 ms stall limit, so the case that stalls on purpose ends quickly.
dl::Timing stallWaits() {
  dl::Timing t = shortWaits();
  t.stallLimit = 400ms;
  return t;
}

class Fetch : public ::testing::Test {
 protected:
  // Builds a spec for the given addresses with its destination inside the sandbox; digests and
  // minSize are left for each test to set.
  dl::FetchSpec spec(std::vector<std::string> urls, const std::string& rel = "out/file.jar") {
    dl::FetchSpec s;
    s.urls = std::move(urls);
    s.dest = box.file(rel);
    return s;
  }

  Sandbox box;
  FixtureServer server;
  const Context ctx = Context::background();
  dl::HTTPClient client;
  dl::Downloader downloader{client, shortWaits()};
  // For the paths that stall on purpose. The others keep the long limit:
  // under load (Wine on a busy machine) a short one could end a healthy
  // transfer and turn its case into a stall.
  dl::Downloader impatient{client, stallWaits()};
};

TEST_F(Fetch, DownloadsVerifiesAndReportsProgress) {
  const std::string data = bytes(700'000);
  server.serveFile("/f", data);
  auto s = spec({server.url("/f")});
  // Expected digests in upper case match too.
  s.sha1 = upper(hex(crypto::DigestKind::SHA1, data));
  s.sha256 = upper(hex(crypto::DigestKind::SHA256, data));
  s.md5 = upper(hex(crypto::DigestKind::MD5, data));
  // The lower bound is far under the 700000 bytes served, so only the digests can reject the file.
  s.minSize = 1000;
  ProgressLog progress;

  auto r = downloader.Fetch(ctx, progress.fn(), s);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(box.read("out/file.jar"), data);
  EXPECT_FALSE(exists(s.dest + ".part"));
  ASSERT_FALSE(progress.calls.empty());
  // The last report is the full size against the known total, and each earlier report's done count
  // is strictly smaller than the next one's.
  EXPECT_EQ(progress.calls.back(), (std::pair<int64_t, int64_t>{700000, 700000}));
  for (size_t i = 1; i < progress.calls.size(); ++i) EXPECT_GT(progress.calls[i].first, progress.calls[i - 1].first);

  const auto seen = server.seen("/f");
  // Exactly one request reached /f, so the transfer needed no retry.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].headers.find("User-Agent")->second, dl::kUserAgent);
}

// Every failure of the one address ends with its text, leaves no ".part"
// file and leaves an existing destination as it was.
TEST_F(Fetch, FailedAttemptsNameTheirCauseAndLeaveNoTrace) {
  const std::string data = bytes(1000);
  server.serveFile("/good", data);
  server.fail("/missing", 404);
  server.cutShort("/short", data, 900);
  server.serveUnsized("/unsized-page", "<html>oops</html>");
  server.stall("/stall", data, 100);

  // Each case names its path, expected digests, minSize and the cause that must be reported. The
  // unsized page also has a wrong SHA-1, but the small-file text shows that size is checked first.
  // The second /good case has SHA-256 and MD5 both wrong, and the SHA-256 text shows it is checked
  // before MD5. The stall ends with the cancellation message.
  struct Case {
    const char* path;
    std::string sha1, sha256, md5;
    int64_t minSize;
    std::string inner;
  } cases[] = {
      {"/missing", "", "", "", 4, "HTTP 404"},
      {"/short", "", "", "", 4, "下载不完整 (900/1000 字节)"},
      {"/unsized-page", hex(crypto::DigestKind::SHA1, data), "", "", 1000, "文件过小 (17 字节)，疑似为错误页面"},
      {"/good", std::string(40, '0'), hex(crypto::DigestKind::SHA256, data), "", 4, "SHA-1 校验失败"},
      {"/good", hex(crypto::DigestKind::SHA1, data), std::string(64, 'a'), std::string(32, 'b'), 4,
       "SHA-256 校验失败"},
      {"/good", "", "", std::string(32, 'b'), 4, "MD5 校验失败"},
      {"/stall", "", "", "", 4, "操作已取消"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (" " + c.inner));
    box.write("out/file.jar", "old");  // too small to be re-used
    auto s = spec({server.url(c.path)});
    s.sha1 = c.sha1;
    s.sha256 = c.sha256;
    s.md5 = c.md5;
    s.minSize = c.minSize;
    // Only the stall case uses the 400 ms limit; the others keep the long one.
    auto r = (c.inner == "操作已取消" ? impatient : downloader).Fetch(ctx, nullptr, s);
    ASSERT_FALSE(r);
    // The message wraps the last cause, prefixed with host and port as shortURL gives them.
    EXPECT_EQ(r.error().message,
              "多次尝试后仍下载失败（127.0.0.1:" + std::to_string(server.port()) + ": " + c.inner + "）");
    EXPECT_FALSE(exists(s.dest + ".part"));
    // The 3-byte old file survives every failure, so the destination is replaced only after a
    // verified download.
    EXPECT_EQ(box.read("out/file.jar"), "old");
  }
  // Three passes over the single address.
  EXPECT_EQ(server.requests("/missing"), 3);
  EXPECT_EQ(server.requests("/stall"), 3);
}

TEST_F(Fetch, ReusesAGoodFileWithoutNetwork) {
  const std::string data = bytes(5000);
  server.fail("/f", 500);
  box.write("out/file.jar", data);

  auto withDigest = spec({server.url("/f")});
  withDigest.sha256 = hex(crypto::DigestKind::SHA256, data);
  withDigest.minSize = 5000;
  ProgressLog progress;
  // With a matching size and SHA-256, Fetch succeeds without the server, which would answer 500,
  // and reports a single full-size progress call.
  ASSERT_TRUE(downloader.Fetch(ctx, progress.fn(), withDigest));
  EXPECT_EQ(progress.calls, (std::vector<std::pair<int64_t, int64_t>>{{5000, 5000}}));

  // Without digests, size alone decides; the content is not looked at.
  box.write("out/file.jar", "not what the server has");
  ASSERT_TRUE(downloader.Fetch(ctx, nullptr, spec({server.url("/f")})));
  // Zero requests across both reuse calls above.
  EXPECT_EQ(server.requests("/f"), 0);

  // An empty list fails first, even with a good file present.
  auto none = downloader.Fetch(ctx, nullptr, spec({}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "没有可用下载源");
}

TEST_F(Fetch, ReplacesAnEmptyOrWrongFile) {
  const std::string data = bytes(3000);
  server.serveFile("/f", data);
  auto s = spec({server.url("/f")});

  box.write("out/file.jar", "");  // never re-used, even with no lower bound
  ASSERT_TRUE(downloader.Fetch(ctx, nullptr, s));
  EXPECT_EQ(box.read("out/file.jar"), data);

  // Same size but a different seed, so only the MD5 tells this file apart and forces a new
  // download.
  box.write("out/file.jar", bytes(3000, 2));
  s.md5 = hex(crypto::DigestKind::MD5, data);
  ASSERT_TRUE(downloader.Fetch(ctx, nullptr, s));
  EXPECT_EQ(box.read("out/file.jar"), data);
  // One request per call: the empty file and the wrong file each caused a download.
  EXPECT_EQ(server.requests("/f"), 2);
}

TEST_F(Fetch, FallsThroughAddressesInOrderWithinAPass) {
  // Only /b may stall: under load (Wine on a busy machine) the fixture's
  // short limit could end the attempt at /a before it reached the server.
  dl::Timing t = shortWaits();
  t.stallLimit = 1s;
  dl::Downloader patient(client, t);
  const std::string data = bytes(2000);
  server.fail("/a", 404);
  // /b stalls partway, so that attempt ends on the 1 s stall limit before /c is tried.
  server.stall("/b", data, 10);
  server.redirect("/c", "/real");
  server.serveFile("/real", data);
  const auto start = std::chrono::steady_clock::now();
  // In one pass, /a fails with 404, /b stalls, then /c redirects to /real, which succeeds.
  ASSERT_TRUE(patient.Fetch(ctx, nullptr, spec({server.url("/a"), server.url("/b"), server.url("/c")})));
  EXPECT_EQ(box.read("out/file.jar"), data);
  EXPECT_EQ(server.requests("/a"), 1);
  EXPECT_EQ(server.requests("/b"), 1);
  EXPECT_EQ(server.requests("/real"), 1);
  // Only the stall took time: no pass delay happened.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(Fetch, AllAddressesFailingMakesThreePassesNamingTheLastHost) {
  FixtureServer other;
  server.fail("/x", 503);
  other.fail("/y", 404);
  auto r = downloader.Fetch(ctx, nullptr, spec({server.url("/x"), other.url("/y")}));
  ASSERT_FALSE(r);
  // Only the last failure, from the second server, appears in the message.
  EXPECT_EQ(r.error().message, "多次尝试后仍下载失败（127.0.0.1:" + std::to_string(other.port()) + ": HTTP 404）");
  // Each address is tried once per pass over three passes.
  EXPECT_EQ(server.requests("/x"), 3);
  EXPECT_EQ(other.requests("/y"), 3);
}

// With the default timing, the three passes have 2 s and 4 s delays between them, so the whole
// fetch takes at least 6 s; the 9 s bound leaves room for the requests themselves.
TEST_F(Fetch, RealPassDelaysAreTwoAndFourSeconds) {
  dl::Downloader realWaits(client);
  server.fail("/x", 500);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(realWaits.Fetch(ctx, nullptr, spec({server.url("/x")})));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 6s);
  EXPECT_LT(took, 9s);
}

TEST_F(Fetch, CancellingDuringAPassDelayEndsAtOnce) {
  dl::Timing t = shortWaits();
  t.passDelay = 5s;
  dl::Downloader slowPasses(client, t);
  server.fail("/x", 500);
  const Context cancellable = ctx.withCancel();
  // The canceller waits for the first request, then cancels 100 ms into the 5 s delay; finishing
  // under 2 s with a single request shows the delay is interruptible and no second pass starts.
  std::jthread canceller([&] {
    testing_support::waitFor([&] { return server.requests("/x") == 1; });
    std::this_thread::sleep_for(100ms);
    cancellable.cancel();
  });
  const auto start = std::chrono::steady_clock::now();
  auto r = slowPasses.Fetch(cancellable, nullptr, spec({server.url("/x")}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "操作已取消");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(server.requests("/x"), 1);
}

TEST_F(Fetch, CancellingMidBodyRemovesThePartFile) {
  server.stall("/s", bytes(10'000), 5000);
  const Context cancellable = ctx.withCancel();
  auto s = spec({server.url("/s")});
  // The cancel comes as soon as the .part file appears, so it lands mid-body; afterwards neither
  // .part nor the destination may exist.
  std::jthread canceller([&] {
    testing_support::waitFor([&] { return exists(s.dest + ".part"); });
    cancellable.cancel();
  });
  auto r = downloader.Fetch(cancellable, nullptr, s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "操作已取消");
  EXPECT_FALSE(exists(s.dest + ".part"));
  EXPECT_FALSE(exists(s.dest));
}

TEST_F(Fetch, ParentThatCannotBeCreatedFailsWithoutRequests) {
  server.serveFile("/f", "x");
  // blocker is a regular file, so blocker/sub cannot be created; the error names it and no request
  // is sent, so the folder is prepared before any network use.
  box.write("blocker", "a file, not a directory");
  auto r = downloader.Fetch(ctx, nullptr, spec({server.url("/f")}, "blocker/sub/file.jar"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("blocker"), std::string::npos) << r.error().message;
  EXPECT_EQ(server.requests("/f"), 0);
}

// Two downloads to one destination never write the same ".part" file: the
// second finds the first's verified result and re-uses it.
TEST_F(Fetch, ConcurrentFetchesOfOneDestinationDownloadOnce) {
  // No stall here: under load the fixture's short limit could end the first
  // download and make a second request that the serialising did not cause.
  dl::Timing t = shortWaits();
  t.stallLimit = 60s;
  dl::Downloader patient(client, t);
  // 4 << 20 is 4 MiB, with a SHA-1 so the waiting fetches can verify and reuse the result.
  const std::string data = bytes(4 << 20);
  server.serveFile("/f", data);
  auto s = spec({server.url("/f")});
  s.sha1 = hex(crypto::DigestKind::SHA1, data);
  std::vector<Result<void>> results(4, Ok());
  {
    std::vector<std::jthread> workers;
    for (auto& r : results) workers.emplace_back([&] { r = patient.Fetch(ctx, nullptr, s); });
  }
  for (const auto& r : results) EXPECT_TRUE(r);
  // A single request in total: the other three re-used the first's verified file.
  EXPECT_EQ(server.requests("/f"), 1);
  EXPECT_EQ(box.read("out/file.jar"), data);
  EXPECT_FALSE(exists(s.dest + ".part"));
}

TEST_F(Fetch, BytesTriesTwoPassesAndReturnsTheLastFailureUnwrapped) {
  FixtureServer other;
  server.fail("/a", 500);
  other.fail("/b", 404);
  // FetchBytes makes two passes, not three, and its error is the bare host-and-cause text without
  // the wrapper that Fetch adds.
  auto r = downloader.FetchBytes(ctx, {server.url("/a"), other.url("/b")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "127.0.0.1:" + std::to_string(other.port()) + ": HTTP 404");
  EXPECT_EQ(server.requests("/a"), 2);
  EXPECT_EQ(other.requests("/b"), 2);

  server.serveFile("/doc", R"({"a":1})");
  // /b still fails, so the second address supplies the document.
  auto ok = downloader.FetchBytes(ctx, {other.url("/b"), server.url("/doc")});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, R"({"a":1})");
  const auto seen = server.seen("/doc");
  EXPECT_EQ(seen[0].headers.find("Accept")->second, "application/json, text/html;q=0.9, */*;q=0.8");
  EXPECT_EQ(seen[0].headers.find("User-Agent")->second, dl::kUserAgent);
}

TEST_F(Fetch, BytesCutsLongBodiesAtSixtyFourMebibytes) {
  const size_t limit = 64u << 20;
  // 4 KiB over the 64 MiB limit and sent without a length; the result must be exactly the first 64
  // MiB, returned as success.
  std::string data = bytes(limit + 4096);
  server.serveUnsized("/big", data);
  // The real 30 s per document: a busy machine may need more than the short
  // limit to move 64 MiB.
  dl::Downloader realLimits(client);
  auto r = realLimits.FetchBytes(ctx, {server.url("/big")});
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), limit);
  EXPECT_TRUE(*r == std::string_view(data).substr(0, limit));
}

TEST_F(Fetch, JSONDecodesOrReportsTheDecoderError) {
  server.serveFile("/ok", R"({"versions":["1.21"]})");
  server.serveFile("/bad", "{not json");
  auto ok = downloader.FetchJSON(ctx, {server.url("/ok")});
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["versions"][0], "1.21");
  auto bad = downloader.FetchJSON(ctx, {server.url("/bad")});
  ASSERT_FALSE(bad);
  // FetchJSON passes the decoder's own error through, as parseJSON reports it.
  EXPECT_NE(bad.error().message.find("parse error"), std::string::npos);
}

TEST(ShortURL, IsTheHostAndPort) {
  // shortURL drops the scheme and any path and keeps host and port; text without a scheme comes
  // back whole.
  EXPECT_EQ(dl::internal::shortURL("https://bmclapi2.example.com/version/1.0/server"), "bmclapi2.example.com");
  EXPECT_EQ(dl::internal::shortURL("http://127.0.0.1:8080"), "127.0.0.1:8080");
  EXPECT_EQ(dl::internal::shortURL("no-scheme/here"), "no-scheme/here");
}

}  // namespace
