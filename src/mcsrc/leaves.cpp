/*
 * Reads the Leaves project's version list and each version's build list from its v2 API, and turns
 * one chosen build into a download artifact. fetchBuilds is shared by LeavesBuilds and
 * LeavesArtifact and turns an empty list into an error, so both can take front() without checking.
 * Builds are sorted highest first when parsed, which is what makes the first entry the newest.
 */
#include "mcsrc/leaves.h"

#include <algorithm>

#include "mcsrc/decode.h"
#include "mcsrc/fetch_doc.h"
#include "mcsrc/names.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

std::string baseURL(const Catalogue& cat) { return cat.endpoint("leavesApi") + "/v2/projects/leaves"; }

Result<std::vector<LeavesBuild>> fetchBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  const std::string failed = "获取 Leaves 构建列表失败";
  const std::string url = baseURL(cat) + "/versions/" + escapePathSegment(mc) + "/builds";
  auto builds = fetchParsed(cat, ctx, {url}, failed, parseLeavesBuilds);
  if (!builds) return builds.error();
  if (builds->empty()) return Error{"MC " + mc + " 暂无 Leaves 构建"};
  return builds;
}

}  // namespace

Result<std::vector<std::string>> parseLeavesProject(const Json& doc) {
  Decoder d;
  std::vector<std::string> ids;
  for (const Json& v : d.array(d.asObject(doc, "project"), "versions")) ids.push_back(d.str(v));
  if (!d.ok()) return d.error();
  return ids;
}

Result<std::vector<LeavesBuild>> parseLeavesBuilds(const Json& doc) {
  Decoder d;
  std::vector<LeavesBuild> builds;
  for (const Json& item : d.array(d.asObject(doc, "builds"), "builds")) {
    const Json& obj = d.asObject(item, "builds");
    const Json& app = d.object(d.object(obj, "downloads"), "application");
    builds.push_back({d.integer(obj, "build"), d.str(obj, "channel"), d.str(app, "name"), d.str(app, "sha256")});
  }
  if (!d.ok()) return d.error();
  // Highest build number first; document order is kept among equal numbers.
  std::stable_sort(builds.begin(), builds.end(),
                   [](const LeavesBuild& a, const LeavesBuild& b) { return a.build > b.build; });
  return builds;
}

Result<std::vector<std::string>> LeavesVersions(const Catalogue& cat, const Context& ctx) {
  const std::string failed = "获取 Leaves 版本列表失败";
  auto ids = fetchParsed(cat, ctx, {baseURL(cat)}, failed, parseLeavesProject);
  if (!ids) return ids.error();
  return orderAndFloor(cat, ctx, *ids);
}

Result<std::vector<BuildInfo>> LeavesBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  auto builds = fetchBuilds(cat, ctx, mc);
  if (!builds) return builds.error();
  std::vector<BuildInfo> out;
  // out.empty() is true only for the first push, so only the highest build is marked recommended;
  // the channel fills the second field.
  for (const auto& b : *builds) out.push_back({std::to_string(b.build), b.channel, out.empty()});
  return out;
}

Result<Artifact> LeavesArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  // Both "" and "latest" select the newest build and skip the token check. Any other value must be
  // a plain token, or it is reported as not found.
  const bool newest = build.empty() || build == "latest";
  const Error notFound{"未找到 Leaves 构建 #" + build};
  if (!newest && !isPlainToken(build)) return notFound;
  auto builds = fetchBuilds(cat, ctx, mc);
  if (!builds) return builds.error();

  const LeavesBuild* chosen = newest ? &builds->front() : nullptr;
  // Matching is by decimal text: "42" finds build 42 but "042" finds nothing. When `newest` is
  // set, chosen is already non-null and the loop changes nothing.
  for (const auto& b : *builds)
    if (!chosen && std::to_string(b.build) == build) chosen = &b;
  if (!chosen) return notFound;

  const Error missing{"Leaves 构建 #" + std::to_string(chosen->build) + " 缺少下载信息"};
  // An empty name, or one that plainBaseName rejects, fails with `missing`; the full name is still
  // escaped into the download URL.
  auto fileName = plainBaseName(chosen->name);
  if (chosen->name.empty() || !fileName) return missing;
  Artifact a;
  a.urls = {baseURL(cat) + "/versions/" + escapePathSegment(mc) + "/builds/" + std::to_string(chosen->build) +
            "/downloads/" + escapePathSegment(chosen->name)};
  a.sha256 = chosen->sha256;
  a.fileName = *fileName;
  // 1 MiB.
  a.minSize = 1048576;
  return a;
}

}  // namespace mcsrc
