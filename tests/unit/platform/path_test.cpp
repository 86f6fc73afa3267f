/*
 * Checks that cleanPath resolves paths lexically with either separator. It drops repeats and ".",
 * lets ".." pop a name but never climb above a root, and turns an empty path into ".". With '\\',
 * a leading pair stays as a share prefix.
 */
#include <gtest/gtest.h>

#include "platform/path.h"

TEST(CleanPath, ResolvesLexically) {
  struct Case {
    const char* in;
    char sep;
    const char* want;
  } cases[] = {
      {"", '/', "."},
      {"/", '/', "/"},
      {"a//b/./c/", '/', "a/b/c"},
      {"/srv/mc/../data", '/', "/srv/data"},
      {"/../x", '/', "/x"},
      {"../../a", '/', "../../a"},
      {"a/../..", '/', ".."},
      {"./", '/', "."},
      {"C:\\mc\\servers\\\\.\\", '\\', "C:\\mc\\servers"},
      {"C:/mc/./a/../b", '\\', "C:\\mc\\b"},
      {"\\\\server\\share\\.\\mc\\", '\\', "\\\\server\\share\\mc"},
      {"//server/share", '\\', "\\\\server\\share"},
      {"//srv//mc", '/', "/srv/mc"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::cleanPath(c.in, c.sep), c.want) << c.in;
}
