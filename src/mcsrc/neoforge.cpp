/*
 * Finds the NeoForge builds for a Minecraft version and the addresses of their installer.
 * NeoBuilds tries the mirror's build list first unless the catalogue is official-only. It falls
 * back to the official maven metadata, filtered by the prefixes from mcToNeoPrefixes and sorted
 * newest first; only the mirror path gives installer paths. NeoInstallerArtifact then builds
 * mirror and official addresses, using a mirror installer path only when isPlainPath accepts it,
 * and asks for the published SHA-1.
 */
#include "mcsrc/neoforge.h"

#include <algorithm>

#include "dl/fetch.h"
#include "mcsrc/decode.h"
#include "mcsrc/maven.h"
#include "mcsrc/names.h"
#include "mcsrc/catalogue.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

Result<std::vector<std::string>> neoMavenVersions(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  auto xml =
      cat.downloader().FetchBytes(ctx, {cat.endpoint("neoforgeMaven") + "/releases/net/neoforged/neoforge/maven-metadata.xml"});
  if (!xml) return xml.error();
  auto versions = parseMavenVersions(*xml);
  if (!versions) return versions.error();
  return neoVersionsFor(*versions, mc);
}

// "/a/b/c.jar" with plain segments only; anything else is not used in an address.
bool isPlainPath(const std::string& path) {
  // A path shorter than two characters or not starting with '/' is refused; each '/'-separated
  // piece must pass isPlainToken, so "/a//b.jar" fails on its empty piece and a trailing '/' fails
  // too.
  if (path.size() < 2 || path[0] != '/') return false;
  size_t start = 1;
  for (;;) {
    const size_t end = path.find('/', start);
    if (!isPlainToken(std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start)))
      return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

Result<std::vector<NeoMirrorBuild>> parseNeoMirrorBuilds(const Json& doc) {
  Decoder d;
  std::vector<NeoMirrorBuild> out;
  for (const Json& item : d.asArray(doc, "builds")) {
    const Json& obj = d.asObject(item, "builds");
    out.push_back({d.str(obj, "version"), d.str(obj, "installerPath")});
  }
  if (!d.ok()) return d.error();
  return out;
}

std::vector<std::string> mcToNeoPrefixes(const std::string& mc) {
  if (startsWith(mc, "1.")) {
    // For "1.20.4": rest is "20.4", major "20", minor "4", prefix "20.4."; for "1.21" there is no
    // dot, so minor is "0" and the prefix is "21.0.".
    const std::string rest = mc.substr(2);
    const size_t dot = rest.find('.');
    const std::string major = rest.substr(0, dot);
    const std::string minor = dot == std::string::npos ? "0" : rest.substr(dot + 1);
    return {major + "." + minor + "."};
  }
  // Year-numbered releases: 26.1 is 26.1.0, whose builds are 26.1.0.x; a
  // bare "26.1." would also take in the builds of 26.1.1 and 26.1.2.
  std::string full = mc;
  // "26.1" has one dot and becomes "26.1.0."; "26.1.2" has two and stays "26.1.2."; the second
  // prefix, "26.1-" or "26.1.2-", uses the id as given.
  if (std::count(mc.begin(), mc.end(), '.') == 1) full += ".0";
  return {full + ".", mc + "-"};
}

std::vector<std::string> neoVersionsFor(const std::vector<std::string>& mavenVersions, const std::string& mc) {
  const auto prefixes = mcToNeoPrefixes(mc);
  std::vector<std::string> out;
  for (const auto& v : mavenVersions) {
    if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return startsWith(v, p); }))
      out.push_back(v);
  }
  // The metadata's document order is not version order (21.1.226 stands
  // before 21.1.225), so order by the numbers themselves.
  sortNewestFirst(out);
  return out;
}

NeoBuildList neoBuildsFromMirror(std::vector<NeoMirrorBuild> mirror) {
  std::stable_sort(mirror.begin(), mirror.end(), [](const NeoMirrorBuild& a, const NeoMirrorBuild& b) {
    return compareVersions(a.version, b.version) > 0;
  });
  NeoBuildList list;
  for (const auto& b : mirror) {
    // Only the first pushed build, the highest after sorting, can be recommended, and only if its
    // version lacks "beta"; a beta as newest leaves no build recommended.
    const bool recommended = list.builds.empty() && b.version.find("beta") == std::string::npos;
    list.builds.push_back({b.version, "", recommended});
    list.installerPaths[b.version] = b.installerPath;
  }
  return list;
}

Result<std::vector<MCVersion>> NeoMCVersions(const Catalogue& cat, const Context& ctx) {
  auto m = cat.manifest(ctx);
  if (!m) return m.error();
  std::vector<MCVersion> out;
  for (auto& v : vanillaVersions(**m, false))
    if ((*m)->newerOrEqual(v.id, "1.20.2")) out.push_back(std::move(v));
  return out;
}

Result<NeoBuildList> NeoBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  if (!cat.officialOnly()) {
    if (auto doc = cat.downloader().FetchJSON(ctx, {cat.endpoint("bmclapi") + "/neoforge/list/" + escapePathSegment(mc)})) {
      auto mirror = parseNeoMirrorBuilds(*doc);
      // A fetch failure, a parse error or an empty list from the mirror falls through without
      // error to the maven fallback.
      if (mirror && !mirror->empty()) return neoBuildsFromMirror(std::move(*mirror));
    }
  }
  const std::string failed = "获取 NeoForge 构建列表失败";
  auto maven = neoMavenVersions(cat, ctx, mc);
  if (!maven) return wrap(failed, maven.error());
  if (maven->empty()) return wrap(failed, Error{"该版本暂无 NeoForge 构建"});
  NeoBuildList list;
  // Maven versions carry no installer paths, so installerPaths stays empty and the first (newest)
  // version is the recommended one.
  for (const auto& v : *maven) list.builds.push_back({v, "", list.builds.empty()});
  return list;
}

Result<Artifact> NeoInstallerArtifact(const Catalogue& cat, const Context& ctx, const std::string& build, const std::string& installerPath) {
  if (!isPlainToken(build)) return Error{"未找到 NeoForge 构建 #" + build};
  const std::string mavenPath = "/net/neoforged/neoforge/" + build + "/neoforge-" + build + "-installer.jar";
  const std::string mirror =
      cat.endpoint("bmclapi") + (isPlainPath(installerPath) ? installerPath : "/maven" + mavenPath);
  const std::string official = cat.endpoint("neoforgeMaven") + "/releases" + mavenPath;
  Artifact a;
  a.urls = cat.Order2(mirror, official);
  a.fileName = "neoforge-" + build + "-installer.jar";
  a.minSize = 524288;
  // The checksum addresses follow the same mirror/official order as the jar, each with ".sha1"
  // appended.
  a.sha1 = fetchPublishedSHA1(cat, ctx, cat.Order2(mirror + ".sha1", official + ".sha1"));
  return a;
}

}  // namespace mcsrc
