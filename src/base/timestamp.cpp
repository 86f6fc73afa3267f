/*
 * Converts Timestamp values to and from RFC 3339 text, and to a minute-precision wall-clock
 * string. Parsing reads the date and time at fixed positions with digits, then an optional
 * fraction and a required zone, and stores the instant in UTC with the offset kept aside. Both
 * formatters go through wallClock, which adds the stored offset back before splitting the instant
 * into a calendar date and a time of day.
 */
#include "base/timestamp.h"

#include <charconv>
#include <cstdio>

namespace {

using namespace std::chrono;

// Exactly `width` decimal digits at `at`.
std::optional<int> digits(std::string_view text, size_t at, size_t width) {
  // Checking the bounds first lets callers probe fixed positions of short text without reading
  // past its end.
  if (at + width > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

struct WallClock {
  year_month_day date;
  hh_mm_ss<seconds> time;
};

WallClock wallClock(const Timestamp& t) {
  const auto local = t.seconds + seconds(t.offsetSeconds);
  // floor, not a cast, keeps the time of day within 0 to 24 hours for instants before 1970.
  const auto day = floor<days>(local);
  return {year_month_day(day), hh_mm_ss<seconds>(local - day)};
}

}  // namespace

std::optional<Timestamp> parseRFC3339(std::string_view text) {
  // These are the fixed positions of YYYY-MM-DDTHH:MM:SS. If all six groups succeed, the text has
  // at least 19 characters, so the separator checks below stay in range.
  const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // Rejects days such as February 30; a seconds value of 60 passes for a leap second.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;

  Timestamp t;
  size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    size_t end = ++at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == at || end - at > 9) return std::nullopt;
    std::string padded(text.substr(at, end - at));
    // Padding on the right turns the digits into nanoseconds: ".5" becomes 500000000.
    padded.resize(9, '0');
    std::from_chars(padded.data(), padded.data() + padded.size(), t.nanos);
    at = end;
  }
  if (at == text.size()) return std::nullopt;
  if (text[at] == 'Z' || text[at] == 'z') {
    if (at + 1 != text.size()) return std::nullopt;
  } else {
    const auto oh = digits(text, at + 1, 2), om = digits(text, at + 4, 2);
    // at + 6 must equal the size, so "+hh:mm" has to end the text; "+08:00" then gives 28800
    // seconds.
    if ((text[at] != '+' && text[at] != '-') || !oh || !om || text[at + 3] != ':' || at + 6 != text.size() ||
        *oh > 23 || *om > 59)
      return std::nullopt;
    t.offsetSeconds = (text[at] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
  }
  // A leap second reads as the second before the next minute.
  const auto wall = sys_days(date) + hours(*h) + minutes(*mi) + seconds(std::min(*s, 59));
  // The stored instant is UTC: 13:45 written at +08:00 becomes 05:45.
  t.seconds = wall - seconds(t.offsetSeconds);
  return t;
}

std::string formatRFC3339(const Timestamp& t) {
  const WallClock wall = wallClock(t);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(wall.date.year()),
                        static_cast<unsigned>(wall.date.month()), static_cast<unsigned>(wall.date.day()),
                        static_cast<int>(wall.time.hours().count()), static_cast<int>(wall.time.minutes().count()),
                        static_cast<int>(wall.time.seconds().count()));
  std::string out(buf, static_cast<size_t>(n));
  if (t.nanos != 0) {
    std::snprintf(buf, sizeof buf, "%09d", t.nanos);
    std::string fraction(buf);
    while (fraction.back() == '0') fraction.pop_back();
    out += '.' + fraction;
  }
  if (t.offsetSeconds == 0) return out + "Z";
  const int magnitude = t.offsetSeconds < 0 ? -t.offsetSeconds : t.offsetSeconds;
  n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offsetSeconds < 0 ? '-' : '+', magnitude / 3600,
                    magnitude / 60 % 60);
  return out.append(buf, static_cast<size_t>(n));
}

std::string formatWallMinute(const Timestamp& t) {
  const WallClock wall = wallClock(t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d", static_cast<int>(wall.date.year()),
                static_cast<unsigned>(wall.date.month()), static_cast<unsigned>(wall.date.day()),
                static_cast<int>(wall.time.hours().count()), static_cast<int>(wall.time.minutes().count()));
  return buf;
}
