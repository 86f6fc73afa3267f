/*
 * Reads the PaperMC fill service's version and build documents and turns them into version lists,
 * build lists and server-jar artifacts. Each parse runs through one Decoder whose error is checked
 * once at the end, so one bad field fails the whole document. fillArtifact asks the builds/latest
 * address for "" or "latest"; otherwise it fetches the full list and matches the id as decimal
 * text.
 */
#include "mcsrc/papermc.h"

#include <algorithm>

#include "mcsrc/decode.h"
#include "mcsrc/fetch_doc.h"
#include "mcsrc/names.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

std::string projectURL(const Catalogue& cat, const std::string& project) { return cat.endpoint("paperApi") + "/v3/projects/" + project; }

std::string versionURL(const Catalogue& cat, const std::string& project, const std::string& mc) {
  return projectURL(cat, project) + "/versions/" + escapePathSegment(mc);
}

FillBuild decodeBuild(Decoder& d, const Json& value) {
  const Json& obj = d.asObject(value, "build");
  FillBuild b;
  b.id = d.integer(obj, "id");
  b.channel = d.str(obj, "channel");
  const Json& downloads = d.object(obj, "downloads");
  // The server download is optional; a build without "server:default" keeps server empty and is
  // refused later by fillArtifactOf, not at parse time.
  if (d.has(downloads, "server:default")) {
    const Json& server = d.object(downloads, "server:default");
    b.server =
        FillDownload{d.str(server, "name"), d.str(server, "url"), d.str(d.object(server, "checksums"), "sha256")};
  }
  return b;
}

Result<std::vector<FillBuild>> fetchBuildList(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc) {
  const std::string failed = "获取 " + project + " 构建列表失败";
  return fetchParsed(cat, ctx, {versionURL(cat, project, mc) + "/builds"}, failed, parseFillBuildList);
}

}  // namespace

Result<std::vector<std::string>> parseFillVersions(const Json& doc) {
  Decoder d;
  std::vector<std::string> ids;
  // Each entry is an object whose "version" object holds the id, read as versions[i].version.id.
  for (const Json& item : d.array(d.asObject(doc, "versions"), "versions")) {
    ids.push_back(d.str(d.object(d.asObject(item, "versions"), "version"), "id"));
  }
  if (!d.ok()) return d.error();
  return ids;
}

Result<FillBuild> parseFillBuild(const Json& doc) {
  Decoder d;
  FillBuild b = decodeBuild(d, doc);
  if (!d.ok()) return d.error();
  return b;
}

Result<std::vector<FillBuild>> parseFillBuildList(const Json& doc) {
  Decoder d;
  std::vector<FillBuild> builds;
  for (const Json& item : d.asArray(doc, "builds")) builds.push_back(decodeBuild(d, item));
  if (!d.ok()) return d.error();
  // The service does not promise an order.
  std::stable_sort(builds.begin(), builds.end(), [](const FillBuild& a, const FillBuild& b) { return a.id > b.id; });
  return builds;
}

std::vector<BuildInfo> fillBuildInfos(const std::vector<FillBuild>& builds) {
  std::vector<BuildInfo> out;
  // out.empty() is true only on the first push, so only the highest build is marked recommended.
  for (const auto& b : builds) out.push_back({std::to_string(b.id), b.channel, out.empty()});
  return out;
}

Result<Artifact> fillArtifactOf(const std::string& project, const FillBuild& build) {
  const Error missing{project + " 构建 #" + std::to_string(build.id) + " 缺少服务端下载信息"};
  if (!build.server || build.server->url.empty()) return missing;
  // The name the service gives is cut to its base name, so "x/y/paper.jar" yields "paper.jar",
  // while "" or a trailing ".." fails as missing.
  auto fileName = plainBaseName(build.server->name);
  if (!fileName) return missing;
  Artifact a;
  a.urls = {build.server->url};
  a.sha256 = build.server->sha256;
  a.fileName = *fileName;
  a.minSize = 262144;
  return a;
}

Result<std::vector<std::string>> fillVersions(const Catalogue& cat, const Context& ctx, const std::string& project, bool game) {
  const std::string failed = "获取 " + project + " 版本列表失败";
  auto ids = fetchParsed(cat, ctx, {projectURL(cat, project) + "/versions"}, failed, parseFillVersions);
  if (!ids) return ids.error();
  // Proxy projects return the service's ids unfiltered and in the service's order.
  if (!game) return ids;
  std::erase_if(*ids, [](const std::string& id) {
    return id.find("-rc") != std::string::npos || id.find("-pre") != std::string::npos ||
           id.find("snapshot") != std::string::npos;
  });
  return orderAndFloor(cat, ctx, *ids);
}

Result<std::vector<BuildInfo>> fillBuilds(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc) {
  // mc must be a plain token before it is escaped into the versions address.
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  auto builds = fetchBuildList(cat, ctx, project, mc);
  if (!builds) return builds.error();
  return fillBuildInfos(*builds);
}

Result<Artifact> fillArtifact(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc,
                              const std::string& build) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  // For "" or "latest" the service's latest-build address is asked once, rather than downloading
  // the whole list.
  if (build.empty() || build == "latest") {
    const std::string failed = "获取 " + project + " 最新构建失败";
    auto latest = fetchParsed(cat, ctx, {versionURL(cat, project, mc) + "/builds/latest"}, failed, parseFillBuild);
    if (!latest) return latest.error();
    return fillArtifactOf(project, *latest);
  }
  const Error notFound{"未找到 " + project + " 构建 #" + build};
  if (!isPlainToken(build)) return notFound;
  auto builds = fetchBuildList(cat, ctx, project, mc);
  if (!builds) return builds.error();
  for (const auto& b : *builds)
    if (std::to_string(b.id) == build) return fillArtifactOf(project, b);
  return notFound;
}

}  // namespace mcsrc
