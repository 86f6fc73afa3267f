// Provisioning portable runtimes from the fixture services: a real .tar.gz
// (a fake bin/java and enough noise to pass the size floor) on the TUNA
// mirror and the Adoptium API, Mojang's runtimes file by file, and the
// failures that send Ensure on to the next source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "crypto/digest.h"
#include "fixtures/catalogue_fixture.h"
#include "fixtures/fake_java.h"
#include "fixtures/tarball.h"
#include "java/probe.h"
#include "java/provisioner.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// The mirror listing names kOlder before kArchive; the test expects the last listed archive
// fetched and kOlder never requested.
const std::string kOlder = "OpenJDK17U-jre_x64_linux_hotspot_17.0.8_7.tar.gz";
const std::string kArchive = "OpenJDK17U-jre_x64_linux_hotspot_17.0.9_9.tar.gz";
const std::string kTuna = "/tunaAdoptium/Adoptium/17/jre/x64/linux/";
// The query the second source must receive for a Java 17 JRE on linux x64.
const std::string kAdoptiumJre = "/adoptiumApi/v3/assets/latest/17/hotspot?os=linux&architecture=x64&image_type=jre&vendor=eclipse";
// The runtime the recorded index names for Java 17 on Linux.
const std::string kMojangManifest = "/mojangMeta/v1/packages/4be835c1384c4bf1ebcb5c3bfe999ad2b1fe88ac/manifest.json";

// The archives, made once per test program: a runtime under one top
// folder, and the same with an entry that climbs out of it.
struct Archives {
  // The archives own their sandbox, which lives as long as the static made by archives().
  Sandbox box;
  std::string good, hostile, sha256, hostileSha256;

  Archives() {
    writeFakeJava(box, "src/jdk-17.0.9+9-jre/bin/java", javaBanner("17.0.9"));
    // 10,600,000 bytes in lib/modules; the good archive's compressed size is also what the final
    // progress pair must report.
    writeNoise(box.file("src/jdk-17.0.9+9-jre/lib/modules"), 10'600'000);
    box.write("outside.txt", "escaped");
    good = box.file("good.tar.gz");
    hostile = box.file("hostile.tar.gz");
    makeTarball(good, box.file("src"), "jdk-17.0.9+9-jre");
    // The second archive adds ../outside.txt next to the same runtime; the fallback test expects
    // unpacking to refuse it.
    makeTarball(hostile, box.file("src"), "jdk-17.0.9+9-jre ../outside.txt", "-P");
    // Digests are taken from the archive bytes, so the checksum files served match exactly.
    sha256 = crypto::sha256Hex(box.read("good.tar.gz"));
    hostileSha256 = crypto::sha256Hex(box.read("hostile.tar.gz"));
  }
};

// Function-local static: built on first use and shared by every test of the process, so the noise
// and tarring are done once.
const Archives& archives() {
  static const Archives made;
  return made;
}

// True only when stat succeeds and the owner execute bit is set; the per-file install checks it on
// bin/java and lib/modules.
bool executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

class Provisioning : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    runtimes = std::make_unique<java::Provisioner>(*cat, store->RuntimesDir(), store->CacheDir());
  }

  // Serves `content` at `path` of the fixture server.
  void serve(const std::string& path, const std::string& content) {
    // Each content goes to its own numbered file, so serving a path again, as the per-file test
    // does with its manifest, points the alias at new bytes without rewriting the earlier file.
    const std::string file = "served/" + std::to_string(served++);
    box.write(file, content);
    upstream().alias(path, box.file(file));
  }
  // The listing names an older archive first; `checksumFile` is left out
  // when empty.
  void serveTuna(const std::string& archive, const std::string& checksumFile) {
    // Two links, older first.
    serve(kTuna, "<a href=\"" + kOlder + "\">old</a>\n<a href=\"" + kArchive + "\">new</a>\n");
    // The archive is aliased in place rather than copied.
    upstream().alias(kTuna + kArchive, archive);
    // An empty checksumFile leaves that path unserved, so the mirror's checksum request fails.
    if (!checksumFile.empty()) serve(kTuna + kArchive + ".sha256.txt", checksumFile);
  }
  void serveAdoptium() {
    // The first entry has an empty link; the second carries a folder prefix, a link to the fixture
    // server and the good archive's digest. The log expected later names kArchive, with the prefix
    // gone.
    const std::string link = base("adoptiumApi") + "/files/" + kArchive;
    serve(kAdoptiumJre, R"([{"binary": {"package": {"name": "x.tar.gz", "link": ""}}},
        {"binary": {"package": {"name": "dir/)" + kArchive + R"(", "link": ")" + link + R"(",
         "checksum": ")" + archives().sha256 + R"("}}}])");
    upstream().alias("/adoptiumApi/files/" + kArchive, archives().good);
  }
  // How the downloader names the fixture server in its errors.
  std::string host() const { return base("bmclapi").substr(7, base("bmclapi").find('/', 7) - 7); }

  // How many requests asked for exactly `path`.
  static int requested(const std::string& path) {
    const auto all = upstream().requests();
    return static_cast<int>(std::count(all.begin(), all.end(), path));
  }

  // Ensure with the log collector and no progress callback.
  Result<std::string> ensure(int major = 17) {
    return runtimes->Ensure(ctx, major, [this](const std::string& line) { log.push_back(line); }, nullptr);
  }

  int served = 0;
  std::unique_ptr<java::Provisioner> runtimes;
  std::vector<std::string> log;
};

// The first log line every download attempt must write.
const std::string kNeed = "需要 Java 17，开始下载便携式运行时（不影响系统环境）";

// A runtime already under runtimes/java-17 is returned without logging or requests, and Installed
// lists it.
TEST_F(Provisioning, AnInstalledRuntimeAnswersAtOnce) {
  writeFakeJava(box, "runtimes/java-17/bin/java", javaBanner("17.0.9"));
  EXPECT_EQ(ensure().value(), box.file("runtimes/java-17/bin/java"));
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(upstream().requests().empty());
  EXPECT_EQ(runtimes->Installed(), (std::vector<java::Info>{{17, box.file("runtimes/java-17/bin/java")}}));
}

TEST_F(Provisioning, TheMirrorsLastListedArchiveVerifiedAndUnpacked) {
  serveTuna(archives().good, archives().sha256);
  std::vector<std::pair<int64_t, int64_t>> progress;
  auto exe = runtimes->Ensure(
      ctx, 17, [this](const std::string& line) { log.push_back(line); },
      [&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
  // The error text is printed when Ensure fails, since the next checks dereference exe.
  ASSERT_TRUE(exe.ok()) << exe.error().message;
  EXPECT_EQ(*exe, box.file("runtimes/java-17/bin/java"));
  EXPECT_EQ(log, (std::vector<std::string>{kNeed, "从清华镜像下载 " + kArchive}));
  EXPECT_EQ(java::probeJava(*exe)->version, "17.0.9");
  const auto size = static_cast<int64_t>(fs::file_size(archives().good));
  ASSERT_FALSE(progress.empty());
  // The last report must have done and total both equal to the archive's byte count.
  EXPECT_EQ(progress.back(), std::pair(size, size));
  // The archive is kept in cache/java and only java-17 is created under runtimes.
  EXPECT_EQ(box.list("cache/java"), std::vector<std::string>{kArchive});
  EXPECT_EQ(box.list("runtimes"), std::vector<std::string>{"java-17"});
  EXPECT_EQ(upstream().hits(kTuna + kOlder), 0);
  EXPECT_EQ(runtimes->Installed(), (std::vector<java::Info>{{17, *exe}}));
}

// Each case breaks the mirror differently, then the second source supplies the good archive. A
// missing or unreadable checksum file stops the mirror before downloading, so no mirror download
// line is logged; a wrong digest and the hostile archive fail after it.
TEST_F(Provisioning, FailuresOfTheMirrorFallBackToAdoptium) {
  // The sha256sum layout: digest, two spaces, file name.
  const auto checksumLine = [](const std::string& sha256) { return sha256 + "  " + kArchive + "\n"; };
  const struct {
    const char* what;
    std::string archive, checksumFile;
    std::string cause;  // the mirror's error in the log
    bool downloaded;
  } cases[] = {
      {"no checksum file", archives().good, "", "获取 " + kArchive + ".sha256.txt 失败: " + host() + ": HTTP 404", false},
      {"an unreadable checksum file", archives().good, "<html>Not Found</html>",
       kArchive + ".sha256.txt 中没有 SHA-256 校验值", false},
      {"a wrong digest", archives().good, checksumLine(std::string(64, 'a')),
       "多次尝试后仍下载失败（" + host() + ": SHA-256 校验失败）", true},
      {"a hostile archive", archives().hostile, checksumLine(archives().hostileSha256),
       "zip 内含非法路径: ../outside.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Server state, the installed runtime and the cached archive are wiped, so each case downloads
    // again instead of finding java-17 installed.
    upstream().reset();
    fs::remove_all(box.file("runtimes/java-17"));
    fs::remove_all(box.file("cache/java"));
    log.clear();
    serveTuna(c.archive, c.checksumFile);
    serveAdoptium();
    auto exe = ensure();
    ASSERT_TRUE(exe.ok()) << exe.error().message;
    std::vector<std::string> expected = {kNeed};
    if (c.downloaded) expected.push_back("从清华镜像下载 " + kArchive);
    expected.push_back("清华 TUNA 镜像不可用（" + c.cause + "），切换 Adoptium 官方源");
    expected.push_back("从 Adoptium 官方源下载 " + kArchive);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(java::probeJava(*exe)->version, "17.0.9");
    EXPECT_EQ(box.list("runtimes"), std::vector<std::string>{"java-17"});
  }
}

// All four service prefixes are down. The error, of kind Upstream, names one cause per source,
// while the log holds just the two switch lines; the last source's failure appears only in the
// error.
TEST_F(Provisioning, WhenEverySourceFailsTheErrorNamesEachCause) {
  for (const char* service : {"/tunaAdoptium", "/adoptiumApi", "/mojangLauncherMeta", "/bmclapi"})
    upstream().setDown(service);
  auto exe = ensure();
  ASSERT_FALSE(exe.ok());
  EXPECT_EQ(exe.error().kind, ErrorKind::Upstream);
  EXPECT_EQ(exe.error().message, "Java 17 全部下载源均失败: 清华镜像: " + host() +
                                     ": HTTP 503\nAdoptium: Adoptium 无 Java 17 的 Linux x64 构建\nMojang 运行时: " + host() +
                                     ": HTTP 503");
  EXPECT_EQ(log, (std::vector<std::string>{
                     kNeed, "清华 TUNA 镜像不可用（" + host() + ": HTTP 503），切换 Adoptium 官方源",
                     "Adoptium 官方源失败（Adoptium 无 Java 17 的 Linux x64 构建），切换 Mojang 官方运行时（BMCLAPI 镜像）"}));
  // A total failure leaves nothing under runtimes.
  EXPECT_TRUE(box.list("runtimes").empty());
}

// With the first two sources down, Ensure falls to the per-file runtime. The manifest has two
// directories, an executable bin/java, lib/modules, a "../escape" file, a link bin/javaw to java
// and a link lib/evil climbing out. The first round's modules digest does not match: Ensure fails
// and nothing appears installed. The second round succeeds, keeps javaw, creates no evil link and
// writes nothing beside the runtime.
TEST_F(Provisioning, MojangRuntimesFileByFileOnlyWhenEveryFileArrived) {
  upstream().setDown("/tunaAdoptium");
  upstream().setDown("/adoptiumApi");
  writeFakeJava(box, "objects/java", javaBanner("17.0.15"));
  box.write("objects/modules", std::string(3000, 'm'));
  const auto sha1 = [&](const std::string& rel) {
    crypto::Digest d(crypto::DigestKind::SHA1);
    d.update(box.read(rel));
    return d.hexFinal();
  };
  // Aliases the object on the server and returns its manifest entry with url, digest and the
  // object's size.
  const auto file = [&](const std::string& object, bool executable, const std::string& digest) {
    upstream().alias("/mojangData/v1/objects/" + object, box.file("objects/" + object));
    return R"({"type": "file", "executable": )" + std::string(executable ? "true" : "false") +
           R"(, "downloads": {"raw": {"url": ")" + base("mojangData") + "/v1/objects/" + object + R"(", "sha1": ")" +
           digest + R"(", "size": )" + std::to_string(box.read("objects/" + object).size()) + "}}}";
  };
  const auto manifest = [&](const std::string& modulesDigest) {
    return R"({"files": {"bin": {"type": "directory"}, "lib/security": {"type": "directory"},
        "bin/java": )" + file("java", true, sha1("objects/java")) + R"(,
        "lib/modules": )" + file("modules", false, modulesDigest) + R"(,
        "../escape": )" + file("java", false, sha1("objects/java")) + R"(,
        "bin/javaw": {"type": "link", "target": "java"},
        "lib/evil": {"type": "link", "target": "../../../outside"}}})";
  };

  // One file that does not verify: nothing that looks installed.
  serve(kMojangManifest, manifest(std::string(40, '0')));
  auto failed = ensure();
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().message.ends_with("SHA-1 校验失败）")) << failed.error().message;
  EXPECT_EQ(log.back(), "使用 Mojang 官方运行时 17.0.15（逐文件下载）");
  EXPECT_FALSE(runtimes->IsInstalled(17));
  EXPECT_FALSE(fs::exists(box.file("runtimes/java-17")));

  // The next attempt keeps what already arrived intact.
  log.clear();
  serve(kMojangManifest, manifest(sha1("objects/modules")));
  // The lock lets reports come from concurrent downloads; sorting makes the largest pair last
  // whatever order they came in.
  std::mutex mu;
  std::vector<std::pair<int64_t, int64_t>> progress;
  auto exe = runtimes->Ensure(
      ctx, 17, [this](const std::string& line) { log.push_back(line); },
      [&](int64_t done, int64_t total) {
        std::lock_guard lock(mu);
        progress.emplace_back(done, total);
      });
  ASSERT_TRUE(exe.ok()) << exe.error().message;
  EXPECT_EQ(java::probeJava(*exe)->version, "17.0.15");
  EXPECT_TRUE(executable(*exe));
  EXPECT_FALSE(executable(box.file("runtimes/java-17/lib/modules")));
  EXPECT_EQ(fs::read_symlink(box.file("runtimes/java-17/bin/javaw")), "java");
  EXPECT_FALSE(fs::exists(fs::symlink_status(box.file("runtimes/java-17/lib/evil"))));
  EXPECT_TRUE(fs::is_directory(box.file("runtimes/java-17/lib/security")));
  EXPECT_EQ(box.list("runtimes"), std::vector<std::string>{"java-17"});
  EXPECT_FALSE(fs::exists(box.file("runtimes/escape")));
  // bin/java was fetched in the failed round only, across both rounds, so the verified file was
  // kept; the "../escape" entry, which also names that object, is never requested.
  EXPECT_EQ(requested("/mojangData/v1/objects/java"), 1);
  // java's size plus modules' 3000 bytes; "../escape" is not counted in the total.
  const int64_t total = static_cast<int64_t>(box.read("objects/java").size() + 3000);
  std::sort(progress.begin(), progress.end());
  EXPECT_EQ(progress.back(), std::pair(total, total));
}

TEST_F(Provisioning, TwoCallersAtOnceDownloadOnce) {
  serveTuna(archives().good, archives().sha256 + "  " + kArchive + "\n");
  // Error{} gives both results a value to overwrite.
  Result<std::string> first = Error{}, second = Error{};
  {
    std::jthread a([&] { first = runtimes->Ensure(ctx, 17, nullptr, nullptr); });
    std::jthread b([&] { second = runtimes->Ensure(ctx, 17, nullptr, nullptr); });
  }
  // Both jthreads joined when the block closed, so the results are final here.
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);
  // One listing request and one archive request serve both callers.
  EXPECT_EQ(requested(kTuna), 1);
  EXPECT_EQ(requested(kTuna + kArchive), 1);
}

}  // namespace
