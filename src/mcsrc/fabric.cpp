/*
 * Lists what Fabric offers for a Minecraft version and builds the download address of its server
 * jar. Each query fetches one Fabric meta path from the mirror's fabric-meta route and/or the
 * Fabric meta host, in the order Order2 gives, parses it strictly with a Decoder, and wraps any
 * failure in a message naming the query. Game versions keep only stable entries and go through
 * orderAndFloor; loader lists mark the first stable loader as recommended; the installer query
 * prefers the first stable entry. Version tokens must pass isPlainToken and are escaped before
 * they go into a URL.
 */
#include "mcsrc/fabric.h"

#include "dl/fetch.h"
#include "mcsrc/decode.h"
#include "mcsrc/names.h"
#include "mcsrc/catalogue.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

std::vector<std::string> metaURLs(const Catalogue& cat, const std::string& path) {
  // For path "/v2/versions/installer" the mirror candidate is the bmclapi base +
  // "/fabric-meta/v2/versions/installer" and the official one is the fabricMeta base +
  // "/v2/versions/installer".
  return cat.Order2(cat.endpoint("bmclapi") + "/fabric-meta" + path, cat.endpoint("fabricMeta") + path);
}

Result<Json> fetchMeta(const Catalogue& cat, const Context& ctx, const std::string& path, const std::string& failed) {
  auto doc = cat.downloader().FetchJSON(ctx, metaURLs(cat, path));
  if (!doc) return wrap(failed, doc.error());
  return doc;
}

}  // namespace

Result<std::vector<FabricEntry>> parseFabricEntries(const Json& doc) {
  Decoder d;
  std::vector<FabricEntry> out;
  for (const Json& item : d.asArray(doc, "versions")) {
    const Json& obj = d.asObject(item, "versions");
    out.push_back({d.str(obj, "version"), d.boolean(obj, "stable")});
  }
  if (!d.ok()) return d.error();
  return out;
}

Result<std::vector<FabricEntry>> parseFabricLoaders(const Json& doc) {
  Decoder d;
  std::vector<FabricEntry> out;
  for (const Json& item : d.asArray(doc, "loaders")) {
    const Json& loader = d.object(d.asObject(item, "loaders"), "loader");
    out.push_back({d.str(loader, "version"), d.boolean(loader, "stable")});
  }
  if (!d.ok()) return d.error();
  return out;
}

std::vector<BuildInfo> fabricLoaderInfos(const std::vector<FabricEntry>& loaders) {
  std::vector<BuildInfo> out;
  // Only the first stable loader is recommended: stable flags [false, true, true] give recommended
  // [false, true, false].
  bool marked = false;
  for (const auto& l : loaders) {
    const bool recommended = l.stable && !marked;
    marked = marked || recommended;
    out.push_back({l.version, "", recommended});
  }
  return out;
}

Result<std::vector<std::string>> FabricMCVersions(const Catalogue& cat, const Context& ctx) {
  const std::string failed = "获取 Fabric 版本列表失败";
  auto doc = fetchMeta(cat, ctx, "/v2/versions/game", failed);
  if (!doc) return doc.error();
  auto entries = parseFabricEntries(*doc);
  if (!entries) return wrap(failed, entries.error());
  std::vector<std::string> ids;
  for (const auto& e : *entries)
    if (e.stable) ids.push_back(e.version);
  return orderAndFloor(cat, ctx, ids);
}

Result<std::vector<BuildInfo>> FabricLoaders(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  const std::string failed = "获取 Fabric Loader 列表失败";
  auto doc = fetchMeta(cat, ctx, "/v2/versions/loader/" + escapePathSegment(mc), failed);
  if (!doc) return doc.error();
  auto loaders = parseFabricLoaders(*doc);
  if (!loaders) return wrap(failed, loaders.error());
  // An empty loader list is reported as no Fabric support for that version, not returned as an
  // empty success.
  if (loaders->empty()) return Error{"MC " + mc + " 暂无 Fabric 支持"};
  return fabricLoaderInfos(*loaders);
}

Result<std::string> FabricInstallerVersion(const Catalogue& cat, const Context& ctx) {
  const std::string failed = "获取 Fabric 安装器版本失败";
  auto doc = fetchMeta(cat, ctx, "/v2/versions/installer", failed);
  if (!doc) return doc.error();
  auto entries = parseFabricEntries(*doc);
  if (!entries) return wrap(failed, entries.error());
  if (entries->empty()) return Error{"Fabric 安装器版本列表为空"};
  for (const auto& e : *entries)
    if (e.stable) return e.version;
  // With no stable entry, the first listed one is used.
  return entries->front().version;
}

// Takes no context because nothing is fetched here; only the candidate URLs and file name are
// built.
Result<Artifact> FabricServerArtifact(const Catalogue& cat, const std::string& mc, const std::string& loader, const std::string& installer) {
  if (!isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};
  // The loader and installer tokens are checked alike, and the error names the one that failed.
  for (const auto* part : {&loader, &installer})
    if (!isPlainToken(*part)) return Error{"未找到 Fabric 构建 #" + *part};
  Artifact a;
  a.urls = metaURLs(cat, "/v2/versions/loader/" + escapePathSegment(mc) + "/" + escapePathSegment(loader) + "/" +
                    escapePathSegment(installer) + "/server/jar");
  a.fileName = "fabric-server-mc." + mc + "-loader." + loader + "-launcher." + installer + ".jar";
  a.minSize = 40960;
  return a;
}

}  // namespace mcsrc
