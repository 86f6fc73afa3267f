#include "mcsrc/forge.h"

#include <algorithm>
#include <set>

#include "app/endpoints.h"
#include "dl/fetch.h"
#include "mcsrc/decode.h"
#include "mcsrc/maven.h"
#include "mcsrc/names.h"
#include "mcsrc/source_order.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

constexpr const char* kSkippedMirror = "已配置仅官方源";

ForgePromos forgePromos(const Context& ctx) {
  auto doc = dl::FetchJSON(ctx, {app::Endpoint("forgeFiles") + "/net/minecraftforge/forge/promotions_slim.json"});
  if (!doc) return {};
  auto promos = parseForgePromos(*doc);
  return promos ? *promos : ForgePromos{};
}

Result<std::vector<ForgeBuild>> forgeBuildList(const Context& ctx, const std::string& mc) {
  if (officialOnly()) return Error{kSkippedMirror};
  auto doc = dl::FetchJSON(ctx, {app::Endpoint("bmclapi") + "/forge/minecraft/" + escapePathSegment(mc)});
  if (!doc) return doc.error();
  return parseForgeBuildList(*doc);
}

Result<std::vector<std::string>> forgeMavenVersions(const Context& ctx, const std::string& mc) {
  auto xml = dl::FetchBytes(ctx, {app::Endpoint("forgeMaven") + "/net/minecraftforge/forge/maven-metadata.xml"});
  if (!xml) return xml.error();
  auto versions = parseMavenVersions(*xml);
  if (!versions) return versions.error();
  return forgeVersionsFor(*versions, mc);
}

}  // namespace

Result<ForgePromos> parseForgePromos(const Json& doc) {
  Decoder d;
  ForgePromos promos;
  for (const auto& [key, value] : d.object(d.asObject(doc, "promotions"), "promos").items()) promos[key] = d.str(value);
  if (!d.ok()) return d.error();
  return promos;
}

std::vector<std::string> forgeIdsFromPromos(const ForgePromos& promos) {
  auto cut = [](std::string& s, std::string_view suffix) {
    if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
      s.resize(s.size() - suffix.size());
  };
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& [key, value] : promos) {
    std::string id = key;
    cut(id, "-latest");
    cut(id, "-recommended");
    if (seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

Result<std::vector<std::string>> parseForgeMirrorVersions(const Json& doc) {
  Decoder d;
  std::vector<std::string> ids;
  for (const Json& v : d.asArray(doc, "versions")) ids.push_back(d.str(v));
  if (!d.ok()) return d.error();
  return ids;
}

Result<std::vector<ForgeBuild>> parseForgeBuildList(const Json& doc) {
  Decoder d;
  std::vector<ForgeBuild> builds;
  for (const Json& item : d.asArray(doc, "builds")) {
    const Json& obj = d.asObject(item, "builds");
    ForgeBuild b{d.integer(obj, "build"), d.str(obj, "version"), ""};
    for (const Json& fileItem : d.array(obj, "files")) {
      const Json& file = d.asObject(fileItem, "files");
      const std::string format = d.str(file, "format"), category = d.str(file, "category"), hash = d.str(file, "hash");
      if (b.installerSHA1.empty() && format == "jar" && category == "installer") b.installerSHA1 = hash;
    }
    builds.push_back(std::move(b));
  }
  if (!d.ok()) return d.error();
  std::stable_sort(builds.begin(), builds.end(),
                   [](const ForgeBuild& a, const ForgeBuild& b) { return a.build > b.build; });
  return builds;
}

std::vector<std::string> forgeVersionsFor(const std::vector<std::string>& mavenVersions, const std::string& mc) {
  const std::string prefix = mc + "-";
  std::vector<std::string> out;
  for (const auto& v : mavenVersions)
    if (v.size() > prefix.size() && v.compare(0, prefix.size(), prefix) == 0) out.push_back(v.substr(prefix.size()));
  // The metadata's document order is not reliably version order.
  sortNewestFirst(out);
  return out;
}

Result<std::vector<std::string>> ForgeMCVersions(const Context& ctx) {
  std::vector<std::string> ids;
  if (!officialOnly()) {
    if (auto doc = dl::FetchJSON(ctx, {app::Endpoint("bmclapi") + "/forge/minecraft"})) {
      if (auto parsed = parseForgeMirrorVersions(*doc)) ids = *parsed;
    }
  }
  if (ids.empty()) ids = forgeIdsFromPromos(forgePromos(ctx));
  if (ids.empty()) return Error{"无法获取 Forge 支持版本列表（镜像与官方源均失败）"};
  return orderAndFloor(ctx, ids);
}

Result<std::vector<BuildInfo>> ForgeBuilds(const Context& ctx, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  const ForgePromos promos = forgePromos(ctx);
  const auto rec = promos.find(mc + "-recommended");
  const std::string recommended = rec == promos.end() ? "" : rec->second;

  std::vector<BuildInfo> out;
  auto mirror = forgeBuildList(ctx, mc);
  if (mirror && !mirror->empty()) {
    for (const auto& b : *mirror) out.push_back({b.version, "", b.version == recommended});
    return out;
  }
  auto maven = forgeMavenVersions(ctx, mc);
  if (!maven) {
    // A mirror that was skipped by the setting did not fail; name the maven then.
    const bool mirrorFailed = !mirror && mirror.error().message != kSkippedMirror;
    return wrap("获取 Forge 构建列表失败", mirrorFailed ? mirror.error() : maven.error());
  }
  for (const auto& v : *maven) out.push_back({v, "", v == recommended});
  return out;
}

Result<Artifact> ForgeInstallerArtifact(const Context& ctx, const std::string& mc, const std::string& build) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  if (!isPlainToken(build)) return Error{"未找到 Forge 构建 #" + build};

  Artifact a;
  if (auto list = forgeBuildList(ctx, mc)) {
    for (const auto& b : *list)
      if (b.version == build) a.sha1 = b.installerSHA1;
  }
  a.fileName = "forge-" + mc + "-" + build + "-installer.jar";
  const std::string mavenPath = "/net/minecraftforge/forge/" + mc + "-" + build + "/" + a.fileName;
  const std::string official = app::Endpoint("forgeMaven") + mavenPath;
  const std::string mirror = app::Endpoint("bmclapi") + "/forge/download?mcversion=" + escapeQuery(mc) +
                             "&version=" + escapeQuery(build) + "&category=installer&format=jar";
  a.urls = Order2(mirror, official);
  if (a.sha1.empty())
    a.sha1 =
        fetchPublishedSHA1(ctx, Order2(app::Endpoint("bmclapi") + "/maven" + mavenPath + ".sha1", official + ".sha1"));
  a.minSize = 524288;
  return a;
}

}  // namespace mcsrc
