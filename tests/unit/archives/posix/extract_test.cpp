// Unpacking real archives, made at test time by tar and jar, including the
// hostile shapes a downloaded archive may take.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "archives/extract.h"
#include "fixtures/sandbox.h"
#include "fixtures/tarball.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// True only when stat succeeds and the owner execute bit is set, so a missing file counts as not
// executable instead of failing the test.
bool executable(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

class Extract : public ::testing::Test {
 protected:
  void SetUp() override {
    // What a previous runtime left in the target; only a complete
    // extraction may replace it.
    box.write("target/old.txt", "old");
    // The source every archive is built from: an owner-executable launcher, a plain license file,
    // and a relative symlink from java.sql across to that license, so extraction can be checked
    // for mode bits and for links that stay inside.
    box.write("src/jdk-17/bin/java", "#!/bin/sh\n");
    fs::permissions(box.file("src/jdk-17/bin/java"), fs::perms::owner_all);
    box.write("src/jdk-17/legal/java.base/LICENSE", "license");
    fs::create_directories(box.file("src/jdk-17/legal/java.sql"));
    // The target is relative to the java.sql folder, so it resolves to java.base/LICENSE only if
    // the folder layout survives extraction.
    fs::create_symlink("../java.base/LICENSE", box.file("src/jdk-17/legal/java.sql/LICENSE"));
  }

  std::string target() const { return box.file("target"); }
  // Nothing but the old content, and no staging folder beside it.
  void expectUntouched() const {
    EXPECT_EQ(box.list("target"), std::vector<std::string>{"old.txt"});
    EXPECT_FALSE(fs::exists(box.file("target.unpacking")));
  }

  Sandbox box;
};

TEST_F(Extract, ATarballUnderOneTopFolderBecomesTheTargetWithBitsAndInnerLinks) {
  // Only jdk-17 is packed, so the archive has a single top folder; the expected listing shows that
  // folder is dropped, its contents land directly in target, and old.txt is gone.
  makeTarball(box.file("jre.tar.gz"), box.file("src"), "jdk-17");
  ASSERT_TRUE(archives::ExtractInto(box.file("jre.tar.gz"), target()).ok());
  EXPECT_EQ(box.list("target"), (std::vector<std::string>{"bin", "legal"}));
  EXPECT_TRUE(executable(box.file("target/bin/java")));
  EXPECT_FALSE(executable(box.file("target/legal/java.base/LICENSE")));
  // The link must stay a link and still resolve to the license text through its relative target.
  EXPECT_TRUE(fs::is_symlink(box.file("target/legal/java.sql/LICENSE")));
  EXPECT_EQ(box.read("target/legal/java.sql/LICENSE"), "license");
  EXPECT_FALSE(fs::exists(box.file("target.unpacking")));
}

TEST_F(Extract, EntriesUnderSeveralTopsKeepTheirFolders) {
  box.write("src/README", "readme");
  // With two top entries nothing is stripped, so both keep their own names under target.
  makeTarball(box.file("two.tar.gz"), box.file("src"), "jdk-17 README");
  ASSERT_TRUE(archives::ExtractInto(box.file("two.tar.gz"), target()).ok());
  EXPECT_EQ(box.list("target"), (std::vector<std::string>{"README", "jdk-17"}));
}

TEST_F(Extract, AZipUnderOneTopFolder) {
  // makeZip is given the whole src folder, which holds only jdk-17 here; the reads under
  // target/bin show that the zip's single top folder is dropped, as it is for tarballs.
  makeZip(box.file("jre.zip"), box.file("src"));
  ASSERT_TRUE(archives::ExtractInto(box.file("jre.zip"), target()).ok());
  EXPECT_EQ(box.read("target/bin/java"), "#!/bin/sh\n");
  EXPECT_EQ(box.read("target/legal/java.base/LICENSE"), "license");
}

TEST_F(Extract, HostileArchivesAreRefusedAndLeaveNothingBehind) {
  // The pieces the hostile cases draw on: a file outside jdk-17, a link a to the packing root, a
  // link climbing three levels out, a link c to the outside folder and a hard link z to y.
  box.write("src/outside/x", "x");
  box.write("src/jdk-17/lib/y", "y");
  fs::create_symlink(".", box.file("src/a"));
  fs::create_symlink("../../../x", box.file("src/jdk-17/lib/evil"));
  fs::create_symlink("../outside", box.file("src/c"));
  fs::create_hard_link(box.file("src/jdk-17/lib/y"), box.file("src/jdk-17/lib/z"));
  // Each case lists the members to pack, extra tar flags and the name the error must report; -P
  // keeps .. and leading slashes in member names, and the transform renames c to a/b, so that on
  // extraction it is placed through link a, which points at the root.
  const struct {
    const char* what;
    std::string members, flags, refusedName;
  } cases[] = {
      {"a name climbing out", "jdk-17/bin ../src/outside/x", "-P", "../src/outside/x"},
      {"an absolute name", "jdk-17/bin " + box.file("src/outside/x"), "-P", box.file("src/outside/x")},
      {"a link leading out", "jdk-17/bin jdk-17/lib/evil", "", "jdk-17/lib/evil"},
      {"a link leading out through another", "a c", "--transform=s,^c$,a/b,", "a/b"},
      {"a hard link", "jdk-17/lib/y jdk-17/lib/z", "", "jdk-17/lib/z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    makeTarball(box.file("bad.tar.gz"), box.file("src"), c.members, c.flags);
    auto r = archives::ExtractInto(box.file("bad.tar.gz"), target());
    ASSERT_FALSE(r.ok());
    // Every refusal uses the same fixed prefix followed by the offending member name as stored in
    // the archive.
    EXPECT_EQ(r.error().message, "zip 内含非法路径: " + c.refusedName);
    expectUntouched();
    // The outside folder still holds only x, so no member was written through a climbing name or a
    // link before the refusal.
    EXPECT_EQ(box.list("src/outside"), std::vector<std::string>{"x"});
  }
}

TEST_F(Extract, WhatIsNoArchiveCannotBeOpened) {
  // An HTML error page saved under an archive name must fail when it is opened, not partway
  // through unpacking.
  box.write("page.tar.gz", "<html>Not Found</html>");
  auto r = archives::ExtractInto(box.file("page.tar.gz"), target());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("打开 zip 失败: ")) << r.error().message;
  expectUntouched();
  // A path that does not exist fails with the same prefix; target is not checked again.
  r = archives::ExtractInto(box.file("missing.zip"), target());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.starts_with("打开 zip 失败: ")) << r.error().message;
}

}  // namespace
