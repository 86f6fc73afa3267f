// What the Java runtimes read and write: version texts, javas.json and the
// documents of the runtime sources (recorded ones where they exist).
#include <gtest/gtest.h>

#include "fixtures/upstream_server.h"
#include "java/javas_file.h"
#include "java/sources.h"
#include "java/version.h"
#include "platform/java_install.h"

using namespace java;
using testing_support::readRecorded;

// The major is the first number, or the second when the first is 1 and a second exists, as
// "1.8.0_392" gives 8. Leading dots are skipped, and '-' or '+' may end the number. A letter after
// the digits, a leading letter, empty text or a number too large gives 0.
TEST(JavaVersion, MajorOfVersionTexts) {
  const struct {
    const char* version;
    int major;
  } cases[] = {
      {"1.8.0_392", 8}, {"17.0.9", 17}, {"21", 21},     {"22-ea", 22},       {"25+36", 25},
      {"1.7", 7},       {"1", 1},       {"1.x", 1},     {"16.0.1.9.1", 16},  {"..17..", 17},
      {"abc", 0},       {"", 0},        {"8u202", 0},   {"99999999999", 0},  {"v17", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(runtimeMajor(c.version), c.major) << c.version;
}

// The version is the first non-empty quoted text after the word version, on whatever line it sits.
// Without one the result is nullopt.
TEST(JavaVersion, VersionFromTheBanner) {
  EXPECT_EQ(versionFromBanner("Picked up _JAVA_OPTIONS: -Xmx1g\nopenjdk version \"17.0.9\" 2023-10-17\n"
                              "OpenJDK Runtime Environment (build 17.0.9+9)\n"),
            "17.0.9");
  EXPECT_EQ(versionFromBanner("java version \"1.8.0_392\"\nJava(TM) SE Runtime Environment"), "1.8.0_392");
  EXPECT_EQ(versionFromBanner("version \"\" then version \"21\""), "21");
  EXPECT_EQ(versionFromBanner("Error: could not find libjava.so"), std::nullopt);
}

TEST(JavasFile, RoundTripAndWhatCountsAsEmpty) {
  const std::vector<ScannedJava> list = {{"/opt/jdk-21/bin/java", 21, "21.0.2"}, {"/usr/bin/java", 8, "1.8.0_392"}};
  // The encoding is indented JSON, and an empty list encodes as null. Decoding broken text or a
  // wrong shape, such as a major given as a string, gives an empty list rather than an error.
  const std::string text = EncodeJavasFile(list);
  EXPECT_EQ(text.substr(0, 60), "[\n  {\n    \"path\": \"/opt/jdk-21/bin/java\",\n    \"major\": 21,\n ");
  EXPECT_EQ(DecodeJavasFile(text), list);
  EXPECT_EQ(EncodeJavasFile({}), "null");
  for (const char* broken : {"null", "", "[{\"path\": \"/x\", \"major\": \"17\"}]", "{\"path\": \"/x\"}", "[1]", "[{"})
    EXPECT_EQ(DecodeJavasFile(broken), std::vector<ScannedJava>{}) << broken;
}

// Higher majors come first; equal majors sort by path bytes, so "/B" comes before "/a" because
// upper-case letters have lower byte values.
TEST(JavasFile, HigherMajorsFirstThenPathsInByteOrder) {
  std::vector<ScannedJava> list = {{"/b", 17, ""}, {"/Z", 8, ""}, {"/a", 17, ""}, {"/c", 21, ""}, {"/B", 17, ""}};
  sortScanned(list);
  std::vector<std::string> paths;
  for (const auto& j : list) paths.push_back(j.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/c", "/B", "/a", "/b", "/Z"}));
}

TEST(RuntimeSources, TunaListingNamesAndChecksums) {
  const std::string ext = platform::kRuntimeArchiveExtension;
  const std::string jre1 = "OpenJDK17U-jre_x64_" + std::string(platform::kRuntimeOS) + "_hotspot_17.0.18_8" + ext;
  const std::string jre2 = "OpenJDK17U-jre_x64_" + std::string(platform::kRuntimeOS) + "_hotspot_17.0.19_10" + ext;
  const std::string listing = "<a href=\"../\">../</a>\n<a href=\"" + jre1 + "\" title=\"\">" + jre1 +
                              "</a></td><td class=\"size\">41.7 MiB</td>\n<a href=\"" + jre1 +
                              ".sha256.txt\">x</a>\n<a href=\"OpenJDK17U-jdk_x64_hotspot" + ext +
                              "\">jdk</a>\n<a href=\"OpenJDK17U-jre_x64.msi\">msi</a>\n<a href=\"" + jre2 + "\">y</a>";
  // Only href targets that are JRE archives for this OS with the platform's archive extension are
  // kept, in listing order. The parent link, the .sha256.txt file, the JDK archive and the .msi
  // are dropped.
  EXPECT_EQ(tunaArchiveNames(listing), (std::vector<std::string>{jre1, jre2}));
  EXPECT_TRUE(tunaArchiveNames("<html>Index of /</html>").empty());

  const std::string digest = "707c981a4ff9e680a9ea5d6f625eafe8bc47e1f89140a67d761fde24fc02ab49";
  // The digest may be the first word of any line. 63 or 65 hex digits, or none at all, give
  // nullopt.
  EXPECT_EQ(checksumOf(digest + "  " + jre1 + "\n"), digest);
  EXPECT_EQ(checksumOf("\n" + digest), digest);
  for (const std::string& bad : {std::string(""), std::string("<html>404</html>"), digest.substr(1), digest + "0"})
    EXPECT_EQ(checksumOf(bad), std::nullopt) << bad;
}

TEST(RuntimeSources, AdoptiumPackages) {
  auto doc = parseJSON(readRecorded("adoptium/v3/assets/latest/21/hotspot.windows-x64-jre.json"));
  ASSERT_TRUE(doc.ok());
  auto packages = parseAdoptiumPackages(*doc);
  ASSERT_TRUE(packages.ok());
  ASSERT_EQ(packages->size(), 1u);
  EXPECT_EQ((*packages)[0].name, "OpenJDK21U-jre_x64_windows_hotspot_21.0.6_7.zip");
  EXPECT_EQ((*packages)[0].checksum, "707c981a4ff9e680a9ea5d6f625eafe8bc47e1f89140a67d761fde24fc02ab49");
  EXPECT_EQ((*packages)[0].link,
            "https://github.com/adoptium/temurin21-binaries/releases/download/jdk-21.0.6%2B7/"
            "OpenJDK21U-jre_x64_windows_hotspot_21.0.6_7.zip");

  const std::string archive = std::string("b") + platform::kRuntimeArchiveExtension;
  // firstArchive skips the entry without a link and the one without the archive extension, taking
  // the third.
  const auto chosen = firstArchive({{"", "", "a" + archive}, {"http://x/b.msi", "", "b.msi"}, {"http://x/b", "c", archive}});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->link, "http://x/b");
  EXPECT_FALSE(firstArchive({{"http://x/b.msi", "", "b.msi"}}));
  // A link of the wrong type, or an object where the list should be, is a parse error.
  EXPECT_FALSE(parseAdoptiumPackages(Json::parse(R"([{"binary": {"package": {"link": 5}}}])")).ok());
  EXPECT_FALSE(parseAdoptiumPackages(Json::parse(R"({"binary": {}})")).ok());
}

TEST(RuntimeSources, MojangRuntimeOfAMajorVersion) {
  auto index = parseJSON(readRecorded(
      "mojang-launchermeta/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json"));
  ASSERT_TRUE(index.ok());
  // From the platform's runtimes, the one whose major matches the request is chosen.
  EXPECT_EQ(chooseMojangRuntime(*index, 17)->version, "17.0.15");
  EXPECT_EQ(chooseMojangRuntime(*index, 21)->version, "21.0.7");
  EXPECT_TRUE(chooseMojangRuntime(*index, 25)->manifestURL.starts_with("https://piston-meta.mojang.com/v1/packages/"));
  // jre-legacy's names ("8u202", "8u51-…") have no readable major.
  EXPECT_EQ(chooseMojangRuntime(*index, 8).error().message, "Mojang 未提供 Java 8 运行时");
  EXPECT_EQ(chooseMojangRuntime(Json::parse(R"({"gamecore": {}})"), 17).error().message,
            std::string("Mojang 运行时清单缺少 ") + platform::kMojangRuntimePlatform);

  // Of equal majors the greatest name wins, compared as text.
  Json made = Json::object();
  // "17.0.9" beats "17.0.15" because '9' sorts after '1' as text, so u1 wins over u2. On the tie
  // with u3, the entry in group "a" is kept.
  made[platform::kMojangRuntimePlatform] = Json::parse(R"({
      "a": [{"version": {"name": "17.0.9"}, "manifest": {"url": "u1"}}],
      "b": [{"version": {"name": "17.0.15"}, "manifest": {"url": "u2"}},
            {"version": {"name": "17.0.9"}, "manifest": {"url": "u3"}}]})");
  EXPECT_EQ(chooseMojangRuntime(made, 17)->manifestURL, "u1");
}

TEST(RuntimeSources, MojangManifestFilesFoldersAndLinks) {
  auto doc = parseJSON(readRecorded("mojang-launchermeta/manifests/jre-legacy-linux-1.8.0_202.manifest.json"));
  ASSERT_TRUE(doc.ok());
  auto manifest = parseRuntimeManifest(*doc);
  ASSERT_TRUE(manifest.ok());
  EXPECT_EQ(manifest->folders, (std::vector<std::string>{"bin", "lib", "lib/amd64", "lib/amd64/jli"}));
  ASSERT_EQ(manifest->files.size(), 7u);
  const RuntimeFile& java = manifest->files[3];
  EXPECT_EQ(java.path, "bin/java");
  EXPECT_TRUE(java.executable);
  EXPECT_EQ(java.size, 8464);
  EXPECT_TRUE(java.url.starts_with("https://launcher.mojang.com/v1/objects/"));
  EXPECT_FALSE(manifest->files[0].executable);  // COPYRIGHT, which also has an lzma download
  ASSERT_EQ(manifest->links.size(), 1u);
  EXPECT_EQ(manifest->links[0].path, "bin/ControlPanel");
  EXPECT_EQ(manifest->links[0].target, "jcontrol");

  // An entry leaving the root, an absolute path, a file without a download URL and an unknown type
  // are each dropped rather than reported as errors, leaving nothing.
  auto hostile = parseRuntimeManifest(Json::parse(R"({"files": {
      "../escape": {"type": "file", "downloads": {"raw": {"url": "u", "sha1": "s", "size": 1}}},
      "/abs": {"type": "directory"}, "nourl": {"type": "file"}, "x": {"type": "weird"}}})"));
  ASSERT_TRUE(hostile.ok());
  EXPECT_TRUE(hostile->files.empty() && hostile->folders.empty() && hostile->links.empty());
}
