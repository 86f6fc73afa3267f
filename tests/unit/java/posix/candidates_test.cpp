// Which offered places become probed launchers: folders lead to bin/java,
// every file is probed once whatever the spelling, our own runtimes never.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/fake_java.h"
#include "fixtures/sandbox.h"
#include "java/candidates.h"

using namespace testing_support;
namespace fs = std::filesystem;

// Each case pairs an offered path and the windowed flag with the launcher that launcherOf must
// return, or nullopt when the path is refused. A folder always gains bin/java, even one that is
// itself a bin folder, so "jdk/bin" becomes jdk/bin/bin/java. A file named exactly java passes
// even where nothing exists, and ".." segments are folded away.
TEST(JavaCandidates, LauncherNames) {
  Sandbox box;
  // Only the launcher exists; the folder cases need it, while the "missing/java" case shows a file
  // path is accepted without being on disk.
  box.write("jdk/bin/java", "");
  const struct {
    std::string path;
    bool windowed;
    std::optional<std::string> launcher;
  } cases[] = {
      {box.file("jdk"), false, box.file("jdk/bin/java")},
      {box.file("jdk/"), false, box.file("jdk/bin/java")},
      {box.file("jdk/bin/../bin/java"), false, box.file("jdk/bin/java")},
      {box.file("missing/java"), false, box.file("missing/java")},
      {box.file("jdk/bin/java7"), false, std::nullopt},
      {box.file("jdk/bin/JAVA"), false, std::nullopt},
      {box.file("jdk/bin/javaw.exe"), true, std::nullopt},
      {box.file("jdk/bin"), false, box.file("jdk/bin/bin/java")},
  };
  // The path is streamed into the failure message so a broken case names itself.
  for (const auto& c : cases) EXPECT_EQ(java::launcherOf(c.path, c.windowed), c.launcher) << c.path;
}

// The links make several offers reach one launcher. bin/java resolves through alternatives/java to
// jdk-17, so the later "jdk-17" offer is a duplicate. jdk-latest resolves to jdk-21, so the ".."
// spelling and plain jdk-21 are dropped, and jdk-latest/bin/java, the first spelling, is kept.
// java-8 lies under the runtimes folder passed in, and portable/java links into it, so both go.
TEST(JavaCandidates, EachFileOnceInItsFirstSpellingAndNeverOurOwnRuntimes) {
  Sandbox box;
  writeFakeJava(box, "jdk-17/bin/java", javaBanner("17.0.9"));
  writeFakeJava(box, "jdk-21/bin/java", javaBanner("21.0.2"));
  writeFakeJava(box, "data/runtimes/java-8/bin/java", javaBanner("1.8.0_392"));
  box.write("not-java/bin/java7", "");
  fs::create_directories(box.file("bin"));
  fs::create_directories(box.file("alternatives"));
  fs::create_symlink(box.file("alternatives/java"), box.file("bin/java"));  // /usr/bin/java → /etc/alternatives/java
  fs::create_symlink(box.file("jdk-17/bin/java"), box.file("alternatives/java"));  // → the JDK
  fs::create_symlink(box.file("jdk-21"), box.file("jdk-latest"));
  fs::create_directories(box.file("portable"));
  fs::create_symlink(box.file("data/runtimes/java-8/bin/java"), box.file("portable/java"));

  const std::vector<std::string> offered = {
      "",
      box.file("bin/java"),
      box.file("jdk-17"),
      box.file("jdk-latest"),
      box.file("jdk-21/bin/../bin/java"),
      box.file("jdk-21"),
      box.file("not-java"),
      box.file("not-java/bin/java7"),
      box.file("missing"),
      box.file("data/runtimes/java-8"),
      box.file("portable/java"),
  };
  // The empty entry, a folder without bin/java, a java7 file and a missing folder yield nothing,
  // leaving only the two first spellings.
  EXPECT_EQ(java::acceptCandidates(offered, box.file("data/runtimes")),
            (std::vector<std::string>{box.file("bin/java"), box.file("jdk-latest/bin/java")}));
}
