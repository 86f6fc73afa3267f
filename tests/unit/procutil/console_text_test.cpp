/*
 * Checks that decodeConsole turns console bytes into UTF-8 text by a named encoding, where "auto"
 * and an empty name both decode GBK input.
 */
#include "procutil/console_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleText, DecodesByEncoding) {
  const std::string gbk = "\xc4\xe3\xba\xc3 [Server thread/INFO]";  // 你好 in GBK
  const std::string utf8 = "你好 [Server thread/INFO]";
  const std::string notGBK = "ab\x81";  // a lead byte with nothing after it
  struct Case {
    std::string bytes, encoding, text;
  } cases[] = {
      {gbk, "gbk", utf8},         {gbk, "auto", utf8},     {gbk, "", utf8},
      {gbk, "utf-8", gbk},        {utf8, "auto", utf8},    {utf8, "utf-8", utf8},
      {notGBK, "gbk", notGBK},    {notGBK, "auto", notGBK}, {"plain ASCII", "gbk", "plain ASCII"},
      {"", "auto", ""},
  };
  // The cases require that bytes which do not decode cleanly come back untouched, and that "utf-8"
  // leaves GBK bytes as they are.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding + ": " + c.bytes);
    EXPECT_EQ(procutil::decodeConsole(c.bytes, c.encoding), c.text);
  }
}

}  // namespace
