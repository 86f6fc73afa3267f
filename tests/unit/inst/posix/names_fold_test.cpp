// Case folding beyond upper-casing, where the key on POSIX is full Unicode
// case folding; on Windows the key follows the system's own upper-casing,
// which may keep these apart as its file system does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inst/names.h"

TEST(InstanceNames, KeyFoldsFinalSigmaAndTitleCaseLetters) {
  const std::vector<std::vector<std::string>> same = {
      {"\u03c3", "\u03c2", "\u03a3"},  // sigma, final sigma
      {"\u01c4", "\u01c5", "\u01c6"},  // DŽ, Dž, dž
  };
  for (const auto& group : same)
    for (const auto& name : group) EXPECT_EQ(inst::nameKey(name), inst::nameKey(group[0])) << name << " ~ " << group[0];
}
