/*
 * Checks RFC 3339 timestamps: parsing keeps the written offset so that formatting returns it, a
 * lowercase t or z is accepted and written in upper case, a fraction loses its trailing zeros, the
 * wall minute is shown in the stored zone, and ordering follows the instant. Bad dates and times,
 * a missing or malformed offset, a space separator, trailing text, an empty fraction or one longer
 * than nine digits are refused.
 */
#include "base/timestamp.h"

#include <gtest/gtest.h>

namespace {

TEST(Timestamp, RoundTripsAndShowsTheStoredZone) {
  struct Case {
    std::string text, written, wallMinute;
  } cases[] = {
      {"2025-03-01T14:05:09+08:00", "2025-03-01T14:05:09+08:00", "2025-03-01 14:05"},
      {"2025-03-01T14:05:09.123456789+08:00", "2025-03-01T14:05:09.123456789+08:00", "2025-03-01 14:05"},
      {"2025-03-01t06:05:09.50z", "2025-03-01T06:05:09.5Z", "2025-03-01 06:05"},
      {"2024-12-31T23:30:00-05:30", "2024-12-31T23:30:00-05:30", "2024-12-31 23:30"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "0001-01-01 00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = parseRFC3339(c.text);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(formatRFC3339(*t), c.written);
    EXPECT_EQ(formatWallMinute(*t), c.wallMinute);
  }
  // A default Timestamp formats as the first minute of year one.
  EXPECT_EQ(formatWallMinute(Timestamp{}), "0001-01-01 00:00");
  EXPECT_LT(*parseRFC3339("2025-03-01T14:00:00+08:00"), *parseRFC3339("2025-03-01T07:00:00Z"))
      << "ordered by instant, not by wall clock";
}

TEST(Timestamp, RefusesWhatIsNotRFC3339) {
  for (const char* text : {"", "2025-03-01", "2025-03-01 14:05:09Z", "2025-02-30T00:00:00Z", "2025-03-01T24:00:00Z",
                           "2025-03-01T14:05:09", "2025-03-01T14:05:09.Z", "2025-03-01T14:05:09+0800",
                           "2025-03-01T14:05:09Zjunk", "2025-03-01T14:05:09.1234567890Z"}) {
    EXPECT_FALSE(parseRFC3339(text).has_value()) << text;
  }
}

}  // namespace
