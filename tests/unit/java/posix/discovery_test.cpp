// Scanning this system's usual places with fake launchers in them, the
// remembered list, and the choice a new instance gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fixtures/catalogue_fixture.h"
#include "fixtures/fake_java.h"
#include "fixtures/scoped_env.h"
#include "java/discovery.h"
#include "java/javas_file.h"

using namespace testing_support;
using java::ScannedJava;
namespace fs = std::filesystem;

namespace {

// Fixture that adds a Provisioner over the config store's runtimes and cache folders and a
// Discovery built on it. Resolve returns a runtime from that Provisioner's folder when no listed
// Java fits.
class Discovery : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // runtimes must exist before javas, which is given *runtimes.
    runtimes = std::make_unique<java::Provisioner>(*cat, store->RuntimesDir(), store->CacheDir());
    javas = std::make_unique<java::Discovery>(*runtimes, store->CacheDir());
  }

  // The sandbox's own Javas: the machine's real ones (/usr/lib/jvm) are
  // scanned too.
  std::vector<ScannedJava> ours(const std::vector<ScannedJava>& list) const {
    // Keeping only paths under the sandbox makes the expected lists independent of whatever Javas
    // the test machine has.
    std::vector<ScannedJava> out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out),
                 [&](const ScannedJava& j) { return j.path.starts_with(box.path()); });
    return out;
  }
  // Counts newline characters; applied to a fake launcher's runs file, this gives how many times
  // that launcher was run.
  int lines(const std::string& rel) const {
    const std::string text = box.read(rel);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  std::unique_ptr<java::Provisioner> runtimes;
  std::unique_ptr<java::Discovery> javas;
};

// JAVA_HOME and the p4/java link reach the same jdk-21 launcher, yet it is listed once and its
// runs file has one line. p2 exits with status 1 and p3 prints no version, so neither is listed.
// The empty PATH entry from "::" is passed over. runtimes/java-16 lies in the provisioner's own
// folder and is left out. The home tool's "current" link leads to 17.0.1-tem, which is reported
// under its real path and run once.
TEST_F(Discovery, ScanProbesEachPlaceOnceAndKeepsTheAnsweringJavasSorted) {
  const std::string home = box.file("home");
  writeFakeJava(box, "jdk-21/bin/java", javaBanner("21.0.2"), 0, "", box.file("jdk-21.runs"));
  writeFakeJava(box, "p1/java", "java version \"1.8.0_392\"");
  writeFakeJava(box, "p2/java", javaBanner("11.0.2"), 1);
  writeFakeJava(box, "p3/java", "Error: no JVM");
  fs::create_directories(box.file("p4"));
  fs::create_symlink(box.file("jdk-21/bin/java"), box.file("p4/java"));
  writeFakeJava(box, "home/.jdks/jdk-17.0.9/bin/java", javaBanner("17.0.9"));
  writeFakeJava(box, "home/.sdkman/candidates/java/17.0.1-tem/bin/java", javaBanner("17.0.1"), 0, "",
                box.file("sdkman.runs"));
  fs::create_directory_symlink(home + "/.sdkman/candidates/java/17.0.1-tem", home + "/.sdkman/candidates/java/current");
  writeFakeJava(box, "home/.minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma/bin/java",
                javaBanner("17.0.8"));
  writeFakeJava(box, "runtimes/java-16/bin/java", javaBanner("16.0.1"));
  ScopedEnv javaHome("JAVA_HOME", box.file("jdk-21"));
  ScopedEnv path("PATH", box.file("p1") + ":" + box.file("p2") + "::" + box.file("p3") + ":" + box.file("p4") + ":" +
                             box.file("runtimes/java-16/bin"));
  ScopedEnv homeDir("HOME", home);

  // p1's older banner form still gives major 8 from "1.8.0_392".
  const auto scanned = javas->Scan();
  EXPECT_EQ(ours(scanned), (std::vector<ScannedJava>{
                               {box.file("jdk-21/bin/java"), 21, "21.0.2"},
                               {home + "/.jdks/jdk-17.0.9/bin/java", 17, "17.0.9"},
                               {home + "/.minecraft/runtime/java-runtime-gamma/linux/java-runtime-gamma/bin/java", 17,
                                "17.0.8"},
                               {home + "/.sdkman/candidates/java/17.0.1-tem/bin/java", 17, "17.0.1"},
                               {box.file("p1/java"), 8, "1.8.0_392"},
                           }));
  // Higher major first, ties by path ascending; this is checked on the whole list, machine Javas
  // included.
  EXPECT_TRUE(std::is_sorted(scanned.begin(), scanned.end(), [](const ScannedJava& a, const ScannedJava& b) {
    return a.major != b.major ? a.major > b.major : a.path < b.path;
  }));
  EXPECT_EQ(lines("jdk-21.runs"), 1);
  EXPECT_EQ(lines("sdkman.runs"), 1);

  // The scan is kept in memory and written to cache/javas.json in the form DecodeJavasFile reads,
  // and a new Discovery over the same cache folder loads it back unchanged.
  EXPECT_EQ(javas->Cached(), scanned);
  EXPECT_EQ(java::DecodeJavasFile(box.read("cache/javas.json")), scanned);
  java::Discovery afterRestart(*runtimes, store->CacheDir());
  EXPECT_EQ(afterRestart.Cached(), scanned);
}

// Each of the twelve launchers creates a file named by its pid in "running", sleeps 0.3 s, appends
// the number of files in "running" to counts, removes its file, then prints a banner on stderr.
// The largest count bounds how many ran together: at most 8, and at least 2 shows probes overlap.
TEST_F(Discovery, AtMostEightProbesRunAtOnce) {
  // Each probe counts the probes running when it ends.
  std::string path;
  for (int i = 0; i < 12; ++i) {
    const std::string dir = box.file("p" + std::to_string(i));
    // The shell's $$ is its pid, so each running launcher owns a distinct file.
    const std::string running = "'" + box.file("running") + "'/$$";
    box.write("p" + std::to_string(i) + "/java",
              "#!/bin/sh\n/bin/touch " + running + "\n/bin/sleep 0.3\n/bin/ls '" + box.file("running") +
                  "' | /usr/bin/wc -l >> '" + box.file("counts") + "'\n/bin/rm " + running +
                  "\necho 'openjdk version \"17.0." + std::to_string(i) + "\"' >&2\n");
    fs::permissions(dir + "/java", fs::perms::owner_all);
    path += (path.empty() ? "" : ":") + dir;
  }
  fs::create_directories(box.file("running"));
  ScopedEnv pathEnv("PATH", path);
  ScopedEnv home("HOME", box.file("home"));
  // JAVA_HOME unset and HOME an empty folder, so the twelve PATH launchers are the only sandbox
  // Javas found.
  ScopedEnv javaHome("JAVA_HOME", std::nullopt);

  EXPECT_EQ(ours(javas->Scan()).size(), 12u);
  std::vector<int> counts;
  std::istringstream in(box.read("counts"));
  for (int n; in >> n;) counts.push_back(n);
  ASSERT_EQ(counts.size(), 12u);
  EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 8);
  EXPECT_GE(*std::max_element(counts.begin(), counts.end()), 2);
}

// The context is cancelled before Scan starts: no launcher is run, so the runs file never appears,
// and no cache file is written.
TEST_F(Discovery, AScanCutShortProbesNoFurtherAndStoresNothing) {
  writeFakeJava(box, "p/java", javaBanner("17.0.9"), 0, "", box.file("p.runs"));
  ScopedEnv path("PATH", box.file("p"));
  ScopedEnv home("HOME", box.file("home"));
  ScopedEnv javaHome("JAVA_HOME", std::nullopt);
  const Context ended = Context::background().withCancel();
  ended.cancel();
  EXPECT_TRUE(ours(javas->Scan(ended)).empty());
  EXPECT_FALSE(fs::exists(box.file("p.runs")));
  EXPECT_FALSE(fs::exists(box.file("cache/javas.json")));
}

// The remembered list names gone/java first for 21, but it does not exist on disk; Resolve(21)
// returns the installed portable runtime and logs nothing. For 17 the first listed, a/java, wins
// over b/java, and the log line gives its version and path.
TEST_F(Discovery, ResolveTakesTheFirstListedJavaOfThatMajorElseThePortableRuntime) {
  writeFakeJava(box, "a/java", javaBanner("17.0.9"));
  writeFakeJava(box, "b/java", javaBanner("17.0.1"));
  writeFakeJava(box, "runtimes/java-21/bin/java", javaBanner("21.0.7"));
  box.write("cache/javas.json", java::EncodeJavasFile({{box.file("gone/java"), 21, "21.0.2"},
                                                       {box.file("a/java"), 17, "17.0.9"},
                                                       {box.file("b/java"), 17, "17.0.1"}}));
  std::vector<std::string> log;
  const java::LogFn logf = [&](const std::string& line) { log.push_back(line); };

  EXPECT_EQ(javas->Resolve(ctx, 17, logf, nullptr).value(), box.file("a/java"));
  EXPECT_EQ(log, std::vector<std::string>{"使用本机已安装的 Java 17（17.0.9）: " + box.file("a/java")});
  log.clear();
  EXPECT_EQ(javas->Resolve(ctx, 21, logf, nullptr).value(), box.file("runtimes/java-21/bin/java"));
  EXPECT_TRUE(log.empty());
  // No request reached the fixture server: the portable runtime was already installed.
  EXPECT_TRUE(upstream().requests().empty());
}

}  // namespace
