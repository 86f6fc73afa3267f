/*
 * Lists Forge's supported Minecraft versions and builds and describes the installer download,
 * trying the mirror's JSON lists first and the official promotions file and maven metadata after
 * them. Each private helper reads one source: forgePromos turns every failure into an empty map,
 * forgeBuildList tells a mirror skipped by the setting (nullopt) from one that failed, and
 * forgeMavenVersions narrows the metadata to one Minecraft version. The public functions combine
 * these sources, and the promotions map only decides which build is marked recommended.
 */
#include "mcsrc/forge.h"

#include <algorithm>
#include <optional>
#include <set>

#include "dl/fetch.h"
#include "mcsrc/decode.h"
#include "mcsrc/maven.h"
#include "mcsrc/names.h"
#include "mcsrc/catalogue.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

// Any fetch or decode failure yields an empty map, so a missing promotions file leaves every build
// unmarked as recommended instead of failing the caller.
ForgePromos forgePromos(const Catalogue& cat, const Context& ctx) {
  auto doc = cat.downloader().FetchJSON(ctx, {cat.endpoint("forgeFiles") + "/net/minecraftforge/forge/promotions_slim.json"});
  if (!doc) return {};
  auto promos = parseForgePromos(*doc);
  return promos ? *promos : ForgePromos{};
}

// The mirror's list with checksums; nullopt when the setting forbids the mirror.
std::optional<Result<std::vector<ForgeBuild>>> forgeBuildList(const Catalogue& cat, const Context& ctx,
                                                              const std::string& mc) {
  // Three outcomes, tested by callers in this order: nullopt when skipped, an error Result when
  // the fetch or decode failed, and the parsed list.
  if (cat.officialOnly()) return std::nullopt;
  auto doc = cat.downloader().FetchJSON(ctx, {cat.endpoint("bmclapi") + "/forge/minecraft/" + escapePathSegment(mc)});
  if (!doc) return Result<std::vector<ForgeBuild>>(doc.error());
  return parseForgeBuildList(*doc);
}

// Either failure, fetch or XML parse, is returned unwrapped; ForgeBuilds adds the context when it
// reports it.
Result<std::vector<std::string>> forgeMavenVersions(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  auto xml = cat.downloader().FetchBytes(ctx, {cat.endpoint("forgeMaven") + "/net/minecraftforge/forge/maven-metadata.xml"});
  if (!xml) return xml.error();
  auto versions = parseMavenVersions(*xml);
  if (!versions) return versions.error();
  return forgeVersionsFor(*versions, mc);
}

}  // namespace

Result<ForgePromos> parseForgePromos(const Json& doc) {
  Decoder d;
  ForgePromos promos;
  // Decoder failures are checked only once, after the loop, so one bad value fails the whole map.
  for (const auto& [key, value] : d.object(d.asObject(doc, "promotions"), "promos").items()) promos[key] = d.str(value);
  if (!d.ok()) return d.error();
  return promos;
}

std::vector<std::string> forgeIdsFromPromos(const ForgePromos& promos) {
  // Removes `suffix` only when it ends the string; other text is left alone.
  auto cut = [](std::string& s, std::string_view suffix) {
    if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
      s.resize(s.size() - suffix.size());
  };
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& [key, value] : promos) {
    std::string id = key;
    // Example: "1.20.1-latest" and "1.20.1-recommended" both become "1.20.1", and the set keeps
    // only the first. A key with neither suffix is kept whole.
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
      // Only the first file that is both a jar and an installer supplies the hash. A build without
      // one keeps an empty hash, which later sends ForgeInstallerArtifact to the published .sha1
      // file.
      if (b.installerSHA1.empty() && format == "jar" && category == "installer") b.installerSHA1 = hash;
    }
    builds.push_back(std::move(b));
  }
  if (!d.ok()) return d.error();
  // Build numbers descend; stable_sort keeps document order among equal numbers.
  std::stable_sort(builds.begin(), builds.end(),
                   [](const ForgeBuild& a, const ForgeBuild& b) { return a.build > b.build; });
  return builds;
}

std::vector<std::string> forgeVersionsFor(const std::vector<std::string>& mavenVersions, const std::string& mc) {
  // The trailing dash keeps "1.20.10-…" from matching mc "1.20.1", and the size test drops an
  // entry that is exactly "1.20.1-". Example: "1.20.1-47.2.0" yields "47.2.0".
  const std::string prefix = mc + "-";
  std::vector<std::string> out;
  for (const auto& v : mavenVersions)
    if (v.size() > prefix.size() && v.compare(0, prefix.size(), prefix) == 0) out.push_back(v.substr(prefix.size()));
  // The metadata's document order is not reliably version order.
  sortNewestFirst(out);
  return out;
}

Result<std::vector<std::string>> ForgeMCVersions(const Catalogue& cat, const Context& ctx) {
  std::vector<std::string> ids;
  if (!cat.officialOnly()) {
    // A mirror failure or an empty mirror list is not reported; the promotions file is tried next,
    // and the call fails only when both give nothing.
    if (auto doc = cat.downloader().FetchJSON(ctx, {cat.endpoint("bmclapi") + "/forge/minecraft"})) {
      if (auto parsed = parseForgeMirrorVersions(*doc)) ids = *parsed;
    }
  }
  if (ids.empty()) ids = forgeIdsFromPromos(forgePromos(cat, ctx));
  if (ids.empty()) return Error{"无法获取 Forge 支持版本列表（镜像与官方源均失败）"};
  return orderAndFloor(cat, ctx, ids);
}

Result<std::vector<BuildInfo>> ForgeBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  const ForgePromos promos = forgePromos(cat, ctx);
  // The recommended build comes only from the official promotions, whichever list supplies the
  // builds; with no such key no build is marked.
  const auto rec = promos.find(mc + "-recommended");
  const std::string recommended = rec == promos.end() ? "" : rec->second;

  std::vector<BuildInfo> out;
  const auto mirror = forgeBuildList(cat, ctx, mc);
  // An empty mirror list is treated like a skipped one and sends the lookup to the maven metadata.
  if (mirror && *mirror && !(*mirror)->empty()) {
    for (const auto& b : **mirror) out.push_back({b.version, "", b.version == recommended});
    return out;
  }
  // These versions arrive newest first from forgeVersionsFor.
  auto maven = forgeMavenVersions(cat, ctx, mc);
  if (!maven) {
    // A mirror that was skipped by the setting did not fail; name the maven then.
    const bool mirrorFailed = mirror && !*mirror;
    return wrap("获取 Forge 构建列表失败", mirrorFailed ? mirror->error() : maven.error());
  }
  for (const auto& v : *maven) out.push_back({v, "", v == recommended});
  return out;
}

Result<Artifact> ForgeInstallerArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  if (!isPlainToken(build)) return Error{"未找到 Forge 构建 #" + build};

  Artifact a;
  // No break: if the list names the build twice, the last entry's hash wins, and an entry without
  // an installer hash leaves sha1 empty.
  if (const auto list = forgeBuildList(cat, ctx, mc); list && *list) {
    for (const auto& b : **list)
      if (b.version == build) a.sha1 = b.installerSHA1;
  }
  a.fileName = "forge-" + mc + "-" + build + "-installer.jar";
  // mc and build passed isPlainToken above and go into the path unescaped; the mirror address
  // escapes them as query values instead.
  const std::string mavenPath = "/net/minecraftforge/forge/" + mc + "-" + build + "/" + a.fileName;
  const std::string official = cat.endpoint("forgeMaven") + mavenPath;
  const std::string mirror = cat.endpoint("bmclapi") + "/forge/download?mcversion=" + escapeQuery(mc) +
                             "&version=" + escapeQuery(build) + "&category=installer&format=jar";
  a.urls = cat.Order2(mirror, official);
  // Reached when the mirror was skipped, failed or listed no hash. An empty result leaves only the
  // size check.
  if (a.sha1.empty())
    a.sha1 =
        fetchPublishedSHA1(cat, ctx, cat.Order2(cat.endpoint("bmclapi") + "/maven" + mavenPath + ".sha1", official + ".sha1"));
  // 512 KiB.
  a.minSize = 524288;
  return a;
}

}  // namespace mcsrc
