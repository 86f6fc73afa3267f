#include <gtest/gtest.h>

#include <random>

#include "base/json.h"

TEST(EncodeJSON, EscapesHTMLSignificantCharactersOnlyInsideStrings) {
  Json v = {{"a<b>", "x & y \xE2\x80\xA8"}, {"n", 1}};
  EXPECT_EQ(encodeJSON(v), R"({"a\u003cb\u003e":"x \u0026 y \u2028","n":1})");
}

TEST(EncodeJSON, KeepsNonASCIIAndReplacesInvalidUTF8) {
  EXPECT_EQ(encodeJSON(Json("需要登录")), "\"需要登录\"");
  // The invalid byte is replaced, not dropped or passed through.
  EXPECT_EQ(encodeJSON(Json(std::string("a\xFF"))), "\"a\xEF\xBF\xBD\"");
}

TEST(EncodeJSON, IndentsOrderedObjectsInInsertionOrder) {
  OrderedJson v;
  v["z"] = 1;
  v["a"] = OrderedJson::array({"x"});
  EXPECT_EQ(encodeJSON(v, 2), "{\n  \"z\": 1,\n  \"a\": [\n    \"x\"\n  ]\n}");
}

TEST(ParseJSON, ReportsErrors) {
  EXPECT_TRUE(parseJSON(R"({"a":1})").ok());
  auto bad = parseJSON("{oops");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("parse error"), std::string::npos);
}

// The console's fast path must write exactly what the general encoder does,
// for every kind of byte a server may print.
TEST(AppendJSONString, WritesWhatEncodeJSONWrites) {
  // The cases cover control characters, an embedded NUL (hence the explicit lengths), multibyte
  // text, a stray high byte, a truncated sequence and the other malformed forms that the strings
  // themselves label.
  const std::string cases[] = {
      "",
      "plain [12:00:00] [Server thread/INFO]: Done (1.2s)!",
      "<b>\"q\" & \\ </b>",
      std::string("\b\f\n\r\t\x01\x1f\x7f", 8),
      std::string("nul\0in", 6),
      "中文 ✓ 😀 \xE2\x80\xA8 \xE2\x80\xA9 \xEF\xBF\xBD",
      "bad \xFF tail",
      "cut \xE4\xB8",
      "overlong \xC0\xAF surrogate \xED\xA0\x80",
  };
  for (const auto& text : cases) {
    // Starting from a non-empty string checks that the function appends instead of overwriting.
    std::string out = "prefix:";
    appendJSONString(out, text);
    EXPECT_EQ(out, "prefix:" + encodeJSON(Json(text))) << text;
  }
  // And on random bytes, mostly ASCII with some high bytes.
  std::mt19937 random(7);
  // The fixed seed gives the same 2000 strings of up to 39 bytes on every run; about one byte in
  // four is drawn from 0x80 to 0xFF.
  for (int i = 0; i < 2000; ++i) {
    std::string text(random() % 40, '\0');
    for (auto& c : text) c = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x80);
    std::string out;
    appendJSONString(out, text);
    // ASSERT stops at the first mismatch so that one bug does not flood the output.
    ASSERT_EQ(out, encodeJSON(Json(text)));
  }
}
