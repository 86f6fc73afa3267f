/*
 * Reads the Purpur v2 API: the project document gives the version ids, each version's document
 * gives its builds and latest, and a build's document gives its MD5. PurpurArtifact resolves "" or
 * "latest" through the version document and checks the chosen build id. It then fetches that
 * build's own document and points the download at the build address plus "/download".
 */
#include "mcsrc/purpur.h"

#include "dl/fetch.h"
#include "mcsrc/decode.h"
#include "mcsrc/fetch_doc.h"
#include "mcsrc/names.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

std::string baseURL(const Catalogue& cat) { return cat.endpoint("purpurApi") + "/v2/purpur"; }

Result<PurpurVersionDoc> fetchVersion(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& failed) {
  return fetchParsed(cat, ctx, {baseURL(cat) + "/" + escapePathSegment(mc)}, failed, parsePurpurVersion);
}

}  // namespace

Result<std::vector<std::string>> parsePurpurProject(const Json& doc) {
  Decoder d;
  std::vector<std::string> ids;
  for (const Json& v : d.array(d.asObject(doc, "project"), "versions")) ids.push_back(d.str(v));
  if (!d.ok()) return d.error();
  return ids;
}

Result<PurpurVersionDoc> parsePurpurVersion(const Json& doc) {
  Decoder d;
  const Json& builds = d.object(d.asObject(doc, "version"), "builds");
  PurpurVersionDoc out;
  out.latest = d.str(builds, "latest");
  for (const Json& b : d.array(builds, "all")) out.all.push_back(d.str(b));
  if (!d.ok()) return d.error();
  return out;
}

std::vector<BuildInfo> purpurBuildInfos(const PurpurVersionDoc& doc) {
  std::vector<BuildInfo> out;
  // Walking all backwards turns the oldest-first list into newest first; each entry equal to
  // latest is recommended, so a repeated latest id marks more than one and a latest absent from
  // all marks none.
  for (auto it = doc.all.rbegin(); it != doc.all.rend(); ++it) out.push_back({*it, "", *it == doc.latest});
  return out;
}

Result<std::vector<std::string>> PurpurVersions(const Catalogue& cat, const Context& ctx) {
  const std::string failed = "获取 Purpur 版本列表失败";
  auto ids = fetchParsed(cat, ctx, {baseURL(cat)}, failed, parsePurpurProject);
  if (!ids) return ids.error();
  return orderAndFloor(cat, ctx, *ids);
}

Result<std::vector<BuildInfo>> PurpurBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  auto doc = fetchVersion(cat, ctx, mc, "获取 Purpur 构建列表失败");
  if (!doc) return doc.error();
  return purpurBuildInfos(*doc);
}

Result<Artifact> PurpurArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  std::string chosen = build;
  if (chosen.empty() || chosen == "latest") {
    auto doc = fetchVersion(cat, ctx, mc, "获取 Purpur 最新构建失败");
    if (!doc) return doc.error();
    // Here chosen comes from the service, so an empty or unusual latest value is refused by the
    // plain-token check below.
    chosen = doc->latest;
  }
  // The build number ends up in the address and the file name.
  if (!isPlainToken(chosen)) return Error{"未找到 Purpur 构建 #" + chosen};

  const std::string buildURL = baseURL(cat) + "/" + escapePathSegment(mc) + "/" + escapePathSegment(chosen);
  const std::string failed = "获取 Purpur 构建信息失败";
  auto info = cat.downloader().FetchJSON(ctx, {buildURL});
  if (!info) return wrap(failed, info.error());
  Decoder d;
  // Only the md5 field is read; a build document without it fails with the build-info error and no
  // artifact is returned.
  const std::string md5 = d.str(d.asObject(*info, "build"), "md5");
  if (!d.ok()) return wrap(failed, d.error());

  Artifact a;
  a.urls = {buildURL + "/download"};
  a.md5 = md5;
  // e.g. mc "1.21.1" and build "2329" give "purpur-1.21.1-2329.jar"; both have already passed
  // isPlainToken.
  a.fileName = "purpur-" + mc + "-" + chosen + ".jar";
  a.minSize = 1048576;
  return a;
}

}  // namespace mcsrc
