/*
 * Checks isValidUTF8: empty, ASCII and multibyte text pass, and each malformed byte sequence
 * listed is rejected.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(UTF8, OnlyWellFormedTextIsValid) {
  for (const char* valid : {"", "ascii", "你好", "😀", "\xef\xbf\xbd"}) EXPECT_TRUE(isValidUTF8(valid)) << valid;
  for (const char* invalid : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe4\xbd", "a\x80"})
    EXPECT_FALSE(isValidUTF8(invalid)) << invalid;
}

}  // namespace
