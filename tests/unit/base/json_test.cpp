#include <gtest/gtest.h>

#include "base/json.h"

TEST(EncodeJSON, EscapesHTMLSignificantCharactersOnlyInsideStrings) {
  Json v = {{"a<b>", "x & y \xE2\x80\xA8"}, {"n", 1}};
  EXPECT_EQ(encodeJSON(v), R"({"a\u003cb\u003e":"x \u0026 y \u2028","n":1})");
}

TEST(EncodeJSON, KeepsNonASCIIAndReplacesInvalidUTF8) {
  EXPECT_EQ(encodeJSON(Json("需要登录")), "\"需要登录\"");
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
