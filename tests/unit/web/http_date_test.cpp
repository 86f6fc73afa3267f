/*
 * Round-trips one fixed time through the HTTP date format and checks that malformed dates fail to
 * parse.
 */
#include <gtest/gtest.h>

#include "web/http_date.h"

TEST(HTTPDate, FormatsAndParses) {
  using namespace std::chrono;
  const sys_seconds t = sys_days{2006y / January / 2} + 15h + 4min + 5s;
  EXPECT_EQ(web::formatHTTPDate(t), "Mon, 02 Jan 2006 15:04:05 GMT");
  EXPECT_EQ(web::parseHTTPDate("Mon, 02 Jan 2006 15:04:05 GMT"), t);
  // An out-of-range day, an unknown month and trailing text each make parsing fail.
  for (const char* bad : {"", "yesterday", "Mon, 32 Jan 2006 15:04:05 GMT", "Mon, 02 Foo 2006 15:04:05 GMT",
                          "Mon, 02 Jan 2006 15:04:05 GMT trailing"})
    EXPECT_FALSE(web::parseHTTPDate(bad)) << bad;
}
