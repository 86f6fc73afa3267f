// Small rules with no source behind them: plain tokens and file names, URL
// escaping, the download-source order, version ordering and the NeoForge
// version prefixes.
#include <gtest/gtest.h>

#include "fixtures/catalogue_fixture.h"
#include "mcsrc/maven.h"
#include "mcsrc/names.h"
#include "mcsrc/neoforge.h"
#include "mcsrc/catalogue.h"

using namespace mcsrc;
using Strings = std::vector<std::string>;

// The accepted tokens show that dots, '+', '-', '_' and bare numbers pass. The refused ones show
// that the empty string, dot-only names, slashes, spaces, '%', '?', backslashes and control
// characters fail.
TEST(Names, PlainTokens) {
  for (const char* ok : {"1.20.1", "26.1.0.0-alpha.1+snapshot-1", "23w13a_or_b", "3.4.0-SNAPSHOT", "60"})
    EXPECT_TRUE(isPlainToken(ok)) << ok;
  for (const char* bad : {"", ".", "..", "1.20/../x", "a b", "1.20%2F", "x?y", "\\x", "1.2\n"})
    EXPECT_FALSE(isPlainToken(bad)) << bad;
}

// plainBaseName keeps what follows the last '/' or '\', and gives nullopt when that rest is empty
// or a dot name. For example, "dir/" leaves "" and "a/.." leaves "..".
TEST(Names, OutsideFileNamesBecomeBaseNames) {
  EXPECT_EQ(plainBaseName("paper-1.21.8-60.jar"), "paper-1.21.8-60.jar");
  EXPECT_EQ(plainBaseName("../../paper.jar"), "paper.jar");
  EXPECT_EQ(plainBaseName("C:\\Windows\\x.jar"), "x.jar");
  for (const char* refused : {"", ".", "..", "a/..", "dir/", "a\\."})
    EXPECT_EQ(plainBaseName(refused), std::nullopt) << refused;
}

// A path segment keeps '+'. A query value encodes '+' as %2B and turns a space into '+', so a
// version's plus is never read back as a space.
TEST(Names, Escaping) {
  EXPECT_EQ(escapePathSegment("26.1.0.0-alpha.1+snapshot-1"), "26.1.0.0-alpha.1+snapshot-1");
  EXPECT_EQ(escapePathSegment("a b/c?d"), "a%20b%2Fc%3Fd");
  EXPECT_EQ(escapeQuery("1.0+x y&z"), "1.0%2Bx+y%26z");
}

class SourceOrder : public testing_support::CatalogueTest {};

// Under "auto" or an empty setting, both arguments come back in their given order. "mirror" keeps
// only the first and "official" only the second.
TEST_F(SourceOrder, Order2FollowsTheSettingAtOnce) {
  const struct {
    const char* source;
    Strings want;
  } cases[] = {{"auto", {"m", "o"}}, {"", {"m", "o"}}, {"mirror", {"m"}}, {"official", {"o"}}};
  for (const auto& c : cases) {
    useSource(c.source);
    EXPECT_EQ(cat->Order2("m", "o"), c.want) << c.source;
  }
}

// A URL on a Mojang base is copied onto the bmclapi base with its path and query kept, and by
// default the copy comes before the original.
TEST_F(SourceOrder, URLPairSwapsOnlyMojangBases) {
  const std::string mirror = base("bmclapi");
  EXPECT_EQ(cat->URLPair(base("mojangMeta") + "/mc/game/version_manifest_v2.json"),
            (Strings{mirror + "/mc/game/version_manifest_v2.json",
                     base("mojangMeta") + "/mc/game/version_manifest_v2.json"}));
  for (const char* key : {"mojangData", "mojangLauncherMeta", "mojangLauncher"})
    EXPECT_EQ(cat->URLPair(base(key) + "/v1/x.jar?a=1").front(), mirror + "/v1/x.jar?a=1") << key;

  // Not a Mojang base: alone, whatever the setting; nor a longer name that
  // merely begins like one.
  for (const std::string& url : {base("paperApi") + "/v3/x", base("mojangMeta") + "x/v1/y"}) {
    EXPECT_EQ(cat->URLPair(url), Strings{url});
  }
  useSource("official");
  EXPECT_EQ(cat->URLPair(base("mojangData") + "/a.jar"), Strings{base("mojangData") + "/a.jar"});
}

// Each pair is checked both ways, so the sign must flip. Parts compare as numbers ("47.10" beats
// "47.4", "alpha.15" beats "alpha.3"), and a release outranks its "-beta".
TEST(Versions, CompareLikeNumbers) {
  const struct {
    const char *newer, *older;
  } cases[] = {
      {"21.1.226", "21.1.225"},
      {"20.2.91", "20.2.12-beta"},
      {"47.10.1", "47.4.23"},
      {"26.1.0.1-beta", "26.1.0.0-alpha.15+pre-3"},
      {"26.1.0.0-alpha.15+pre-3", "26.1.0.0-alpha.3+snapshot-1"},
      {"21.0.165", "21.0.2-beta"},
      {"1.0", "1.0-beta"},
  };
  for (const auto& c : cases) {
    EXPECT_GT(compareVersions(c.newer, c.older), 0) << c.newer << " vs " << c.older;
    EXPECT_LT(compareVersions(c.older, c.newer), 0) << c.older << " vs " << c.newer;
  }
  // Missing trailing parts count as zero.
  EXPECT_EQ(compareVersions("21.0", "21.0.0"), 0);
}

// A 1.x version drops the "1." and gets minor 0 when it has none, so "1.21" gives "21.0.". The
// trailing dot keeps "21.1." from matching an id that starts "21.11.".
TEST(NeoForge, PrefixesPerMinecraftVersion) {
  const struct {
    const char* mc;
    Strings want;
  } cases[] = {
      {"1.20.4", {"20.4."}},
      {"1.21", {"21.0."}},
      {"1.21.11", {"21.11."}},
      // Year-numbered: 26.1 is 26.1.0, so 26.1.1 and 26.1.2 builds stay out.
      {"26.1", {"26.1.0.", "26.1-"}},
      {"26.1.2", {"26.1.2.", "26.1.2-"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mcToNeoPrefixes(c.mc), c.want) << c.mc;
}

// Case, leading spaces and a following file name are ignored. Input whose first word is not 40 hex
// digits gives "".
TEST(Maven, PublishedSHA1Files) {
  const std::string digest = "a027e8fbf775ee619330b484618d666c9bb36276";
  EXPECT_EQ(parseSHA1File(digest), digest);
  EXPECT_EQ(parseSHA1File(" A027E8FBF775EE619330B484618D666C9BB36276  forge.jar\n"), digest);
  for (const char* bad : {"", "<html>not found</html>", "a027e8fb", "g027e8fbf775ee619330b484618d666c9bb36276"})
    EXPECT_EQ(parseSHA1File(bad), "") << bad;
}
