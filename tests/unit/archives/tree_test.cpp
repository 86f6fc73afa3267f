// Names and links from outside data must stay inside the tree they build.
#include <gtest/gtest.h>

#include "archives/tree.h"

using archives::Link;

// relativeName maps a member name to a path below the root: backslashes become slashes, empty and
// dot parts are dropped, .. folds into its parent, and an empty result becomes "."; a name that
// climbs above the root, begins with a slash or backslash, or carries a drive letter yields
// nullopt.
TEST(Tree, RelativeNamesStayBelowTheRoot) {
  const struct {
    const char* name;
    std::optional<std::string> rel;
  } cases[] = {
      {"jdk/bin/java", "jdk/bin/java"},
      {"jdk\\bin\\java.exe", "jdk/bin/java.exe"},
      {"./jdk//lib/./x", "jdk/lib/x"},
      {"jdk/", "jdk"},
      {"jdk/../other/x", "other/x"},
      {"./", "."},
      {"", "."},
      {"../x", std::nullopt},
      {"jdk/../../x", std::nullopt},
      {"..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\Windows\\x", std::nullopt},
      {"C:/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(archives::relativeName(c.name), c.rel) << c.name;
}

TEST(Tree, LinksThatLeadOutAloneOrThroughOthersAreFound) {
  // escapingLinks returns the indexes of links that lead out, counting earlier links: in {a→.,
  // a/b→../x}, a stays inside but a/b sits at the root, so ../x leaves and only index 1 is
  // returned; loops escape, while a dangling target inside does not.
  const struct {
    const char* what;
    std::vector<Link> links;
    std::vector<size_t> escaping;
  } cases[] = {
      {"siblings and parents inside", {{"legal/a/LICENSE", "../b/LICENSE"}, {"bin/jre", "."}, {"x", "bin/../lib"}}, {}},
      {"a dangling link inside", {{"lib/missing", "nothing/here"}}, {}},
      {"climbing out", {{"lib/x", "../../etc"}, {"y", ".."}}, {0, 1}},
      {"absolute", {{"lib/x", "/etc/passwd"}, {"y", "C:\\Windows"}}, {0, 1}},
      {"a link placed through one that climbs out", {{"up", ".."}, {"up/evil", "x"}}, {0, 1}},
      {"inside on its own, out through another", {{"a", "."}, {"a/b", "../x"}}, {1}},
      {"out through another's target", {{"here", "."}, {"c", "here/../x"}}, {1}},
      {"a loop", {{"p", "q"}, {"q", "p"}}, {0, 1}},
      {"a link at an absolute place", {{"/tmp/x", "y"}}, {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(archives::escapingLinks(c.links), c.escaping) << c.what;
}
