/*
 * Converts between whole system seconds and the fixed-width HTTP date form, always in GMT.
 * Formatting splits the time into a calendar day and a time of day. Parsing accepts only text that
 * matches the pattern to its last character and whose fields form a real date and time.
 */
#include "web/http_date.h"

#include <array>
#include <cstdio>

namespace web {
namespace {

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string formatHTTPDate(Seconds t) {
  using namespace std::chrono;
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  // The remainder is under one day, so the hours run 0 to 23: for 90061 s the day is 1970-01-02, a
  // Friday, and the remainder 3661 s gives 01:01:01.
  const hh_mm_ss hms{t - day};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                kDays[weekday{day}.c_encoding()], static_cast<unsigned>(ymd.day()),
                kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return text;
}

std::optional<Seconds> parseHTTPDate(std::string_view text) {
  using namespace std::chrono;
  char dayName[4] = {}, monthName[4] = {};
  int d = 0, y = 0, hh = 0, mm = 0, ss = 0, used = 0;
  const std::string s(text);
  // %n is not counted among the 7 conversions; comparing it with the length rejects any trailing
  // text.
  if (std::sscanf(s.c_str(), "%3s, %d %3s %d %d:%d:%d GMT%n", dayName, &d, monthName, &y, &hh, &mm, &ss, &used) != 7 ||
      used != static_cast<int>(s.size()))
    return std::nullopt;
  unsigned month = 0;
  // An unknown month name leaves month at 0, which the check below rejects.
  for (unsigned i = 0; i < kMonths.size(); ++i)
    if (std::string_view(kMonths[i]) == monthName) month = i + 1;
  const year_month_day ymd{year{y}, std::chrono::month{month}, day{static_cast<unsigned>(d)}};
  // ok() rejects impossible days such as 31 Feb, and a seconds value of 60 is accepted.
  if (!month || !ymd.ok() || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  return sys_days{ymd} + hours{hh} + minutes{mm} + seconds{ss};
}

}  // namespace web
