/*
 * Serves projects named by the `project` argument from one API: the version list, each version's
 * builds and the download artifact for one build. parseMohistBuilds accepts two field spellings
 * for the id, the checksum and the date. It turns a date given as an epoch number or as an RFC
 * 3339 string into YYYY-MM-DD, and fails the parse on a string it cannot read. fetchBuilds turns
 * an empty list into an error, so mohistBuilds and mohistArtifact can rely on a first entry, which
 * after the descending sort has the highest id.
 */
#include "mcsrc/mohist.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "mcsrc/decode.h"
#include "mcsrc/fetch_doc.h"
#include "mcsrc/names.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

std::string baseURL(const Catalogue& cat) { return cat.endpoint("mohistApi") + "/project/"; }

// The number written with `count` digits at `pos`; -1 when they are not all there.
int numberAt(const std::string& s, size_t pos, size_t count) {
  // Rejects a field that runs past the end, so callers may probe offsets before checking the
  // length.
  if (pos + count > s.size()) return -1;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// Only the upper bound is checked here; a month or day of 0 passes and is caught by
// isCalendarDate.
bool digitsAt(const std::string& s, size_t pos, size_t count, int max) {
  const int value = numberAt(s, pos, count);
  return value >= 0 && value <= max;
}

// Whether "YYYY-MM-DD…" (digits already checked) names a day that exists:
// no month 0 or day 0, no 31 April, 29 February only in leap years.
bool isCalendarDate(const std::string& s) {
  // Example: 2023-02-29 fails ok() and 2024-02-29 passes. The digits were checked beforehand, so
  // numberAt cannot return -1 here.
  const std::chrono::year_month_day date{std::chrono::year{numberAt(s, 0, 4)},
                                         std::chrono::month{static_cast<unsigned>(numberAt(s, 5, 2))},
                                         std::chrono::day{static_cast<unsigned>(numberAt(s, 8, 2))}};
  return date.ok();
}

// "2024-05-01T08:30:00Z", "2024-05-01T08:30:00.123+08:00": the date part as
// written, that is, in the date-time's own offset.
std::optional<std::string> rfc3339Date(const std::string& s) {
  // Fixed layout "YYYY-MM-DDTHH:MM:SS" followed by at least one more character. A seconds value of
  // 60 is accepted; a lower-case "t" is not.
  if (!(digitsAt(s, 0, 4, 9999) && s.size() > 19 && s[4] == '-' && digitsAt(s, 5, 2, 12) && s[7] == '-' &&
        digitsAt(s, 8, 2, 31) && s[10] == 'T' && digitsAt(s, 11, 2, 23) && s[13] == ':' && digitsAt(s, 14, 2, 59) &&
        s[16] == ':' && digitsAt(s, 17, 2, 60)))
    return std::nullopt;
  if (!isCalendarDate(s)) return std::nullopt;
  size_t i = 19;
  // An optional fraction needs at least one digit, so "…00.Z" fails.
  if (s[i] == '.') {
    const size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  const std::string zone = s.substr(i);
  const bool utc = zone == "Z";
  // The offset must be exactly ±HH:MM, so "+0800" fails. It is checked but not applied:
  // "2024-05-01T23:30:00-05:00" gives 2024-05-01.
  const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2, 23) &&
                      zone[3] == ':' && digitsAt(zone, 4, 2, 59);
  if (!utc && !offset) return std::nullopt;
  return s.substr(0, 10);
}

std::string utcDate(int64_t epoch) {
  // Seconds until the year 5138; anything larger can only be milliseconds.
  if (epoch > 100'000'000'000LL) epoch /= 1000;
  // floor rather than truncation, so a negative epoch falls on the earlier day. Example:
  // 1714552200000 becomes 1714552200, which is 2024-05-01 08:30 UTC, giving "2024-05-01".
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{epoch}});
  const std::chrono::year_month_day ymd{days};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

std::string projectVersionURL(const Catalogue& cat, const std::string& project, const std::string& mc) {
  return baseURL(cat) + project + "/" + escapePathSegment(mc);
}

Result<std::vector<MohistBuild>> fetchBuilds(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc) {
  const std::string failed = "获取 " + project + " 构建列表失败";
  auto builds = fetchParsed(cat, ctx, {projectVersionURL(cat, project, mc) + "/builds"}, failed, parseMohistBuilds);
  if (!builds) return builds.error();
  if (builds->empty()) return Error{"MC " + mc + " 暂无 " + project + " 构建"};
  return builds;
}

}  // namespace

Result<std::vector<std::string>> parseMohistVersions(const Json& doc) {
  Decoder d;
  std::vector<std::string> ids;
  for (const Json& item : d.asArray(doc, "versions")) ids.push_back(d.str(d.asObject(item, "versions"), "name"));
  if (!d.ok()) return d.error();
  return ids;
}

Result<std::vector<MohistBuild>> parseMohistBuilds(const Json& doc) {
  Decoder d;
  std::vector<MohistBuild> builds;
  for (const Json& item : d.asArray(doc, "builds")) {
    const Json& obj = d.asObject(item, "builds");
    MohistBuild b;
    const auto id = obj.find("id");
    const bool numericId = id != obj.end() && id->is_number_integer();
    // "id" is used when it is an integer or when no "number" field exists; a non-integer id next
    // to a "number" field gives the number instead.
    b.id = d.integer(obj, numericId || !d.has(obj, "number") ? "id" : "number");
    b.sha256 = d.str(obj, d.has(obj, "file_sha256") ? "file_sha256" : "fileSha256");

    // build_date takes precedence when present; with neither key the date stays empty and no error
    // is raised.
    const char* dateKey = d.has(obj, "build_date") ? "build_date" : "createdAt";
    if (d.has(obj, dateKey) && obj.at(dateKey).is_number_integer()) {
      b.date = utcDate(obj.at(dateKey).get<int64_t>());
    } else if (d.has(obj, dateKey)) {
      const std::string text = d.str(obj, dateKey);
      auto date = rfc3339Date(text);
      // An unreadable date string fails the whole list through the decoder, not just this build.
      if (!date) d.fail(std::string(dateKey) + " " + text);
      b.date = date.value_or("");
    }
    builds.push_back(std::move(b));
  }
  if (!d.ok()) return d.error();
  // Highest id first; document order is kept among equal ids.
  std::stable_sort(builds.begin(), builds.end(),
                   [](const MohistBuild& a, const MohistBuild& b) { return a.id > b.id; });
  return builds;
}

Result<std::vector<std::string>> mohistVersions(const Catalogue& cat, const Context& ctx, const std::string& project) {
  const std::string failed = "获取 " + project + " 版本列表失败";
  auto ids = fetchParsed(cat, ctx, {baseURL(cat) + project + "/versions"}, failed, parseMohistVersions);
  if (!ids) return ids.error();
  return orderAndFloor(cat, ctx, *ids);
}

Result<std::vector<BuildInfo>> mohistBuilds(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  auto builds = fetchBuilds(cat, ctx, project, mc);
  if (!builds) return builds.error();
  std::vector<BuildInfo> out;
  // Only the first, highest build is marked recommended; its date fills the second field.
  for (const auto& b : *builds) out.push_back({std::to_string(b.id), b.date, out.empty()});
  return out;
}

Result<Artifact> mohistArtifact(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc,
                                const std::string& build) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  // "" and "latest" pick the newest build and skip the token check.
  const bool newest = build.empty() || build == "latest";
  const Error notFound{"未找到 " + project + " 构建 #" + build};
  if (!newest && !isPlainToken(build)) return notFound;
  auto builds = fetchBuilds(cat, ctx, project, mc);
  if (!builds) return builds.error();

  const MohistBuild* chosen = newest ? &builds->front() : nullptr;
  // Matching compares decimal text, so "042" never finds build 42.
  for (const auto& b : *builds)
    if (!chosen && std::to_string(b.id) == build) chosen = &b;
  if (!chosen) return notFound;

  const std::string id = std::to_string(chosen->id);
  Artifact a;
  // The id is a formatted integer and needs no escaping; projectVersionURL escapes mc.
  a.urls = {projectVersionURL(cat, project, mc) + "/builds/" + id + "/download"};
  a.sha256 = chosen->sha256;
  // The name is built here rather than taken from the service: build 42 of 1.20.1 gives
  // "<project>-1.20.1-42.jar".
  a.fileName = project + "-" + mc + "-" + id + ".jar";
  // 1 MiB.
  a.minSize = 1048576;
  return a;
}

}  // namespace mcsrc
