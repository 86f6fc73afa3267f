/*
 * Answers vanilla's version questions from the Mojang manifest that the Catalogue provides. Each
 * Result form first fetches the manifest and passes its error on unchanged, then hands the
 * manifest to the pure function of the same name. GetVersionMeta then fetches the version's own
 * JSON through the catalogue's mirror/official pair and fills gaps from staticJavaFor.
 */
#include "mcsrc/vanilla.h"

#include <algorithm>
#include <unordered_set>

#include "mcsrc/decode.h"
#include "mcsrc/fetch_doc.h"
#include "mcsrc/names.h"
#include "mcsrc/catalogue.h"

namespace mcsrc {

std::vector<MCVersion> vanillaVersions(const Manifest& m, bool snapshots) {
  std::vector<MCVersion> out;
  for (const auto& v : m.versions) {
    if (v.type == "release" || (snapshots && v.type == "snapshot")) {
      out.push_back({v.id, v.type, v.id == m.latestRelease || v.id == m.latestSnapshot});
    }
    // The break comes after the push, so 1.12.2 itself is listed, and every entry the manifest has
    // below it is never reached.
    if (v.id == kFloorVersion) break;
  }
  return out;
}

Result<std::vector<MCVersion>> VanillaVersions(const Catalogue& cat, const Context& ctx, bool snapshots) {
  auto m = cat.manifest(ctx);
  if (!m) return m.error();
  return vanillaVersions(**m, snapshots);
}

std::vector<std::string> orderAndFloor(const Manifest& m, const std::vector<std::string>& ids) {
  const auto floor = m.position(kFloorVersion);
  std::vector<std::pair<size_t, std::string>> kept;
  std::unordered_set<std::string> seen;
  for (const auto& id : ids) {
    const auto pos = m.position(id);
    // A larger position is an older version. An id is dropped when the manifest lacks it, when it
    // lies past the floor, or when it is a repeat. seen.insert runs only once the first two checks
    // pass.
    if (!pos || (floor && *pos > *floor) || !seen.insert(id).second) continue;
    kept.emplace_back(*pos, id);
  }
  // Pairs sort by position first. Positions are distinct because the ids are, so the list comes
  // out newest first.
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> out;
  for (auto& [pos, id] : kept) out.push_back(std::move(id));
  return out;
}

Result<std::vector<std::string>> orderAndFloor(const Catalogue& cat, const Context& ctx, const std::vector<std::string>& ids) {
  auto m = cat.manifest(ctx);
  if (!m) return m.error();
  return orderAndFloor(**m, ids);
}

int staticJavaFor(const Manifest& m, const std::string& mc) {
  // The rules run newest threshold first, so the first match is the highest. For example, "1.19"
  // fails 26.1 and 1.20.5 but meets 1.18, giving 17.
  static const std::pair<const char*, int> kRules[] = {{"26.1", 25}, {"1.20.5", 21}, {"1.18", 17}, {"1.17", 16}};
  for (const auto& [threshold, major] : kRules)
    if (m.newerOrEqual(mc, threshold)) return major;
  return 8;
}

Result<VersionDoc> parseVersionDoc(const Json& doc) {
  Decoder d;
  const Json& root = d.asObject(doc, "version");
  VersionDoc out;
  out.javaMajor = static_cast<int>(d.integer(d.object(root, "javaVersion"), "majorVersion"));
  const Json& server = d.object(d.object(root, "downloads"), "server");
  out.serverSHA1 = d.str(server, "sha1");
  out.serverURL = d.str(server, "url");
  // The decoder keeps the first failure, so every read runs before this single check.
  if (!d.ok()) return d.error();
  return out;
}

Result<VersionMeta> GetVersionMeta(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  auto m = cat.manifest(ctx);
  if (!m) return m.error();
  const ManifestEntry* entry = (*m)->find(mc);
  // The id must both be in the manifest and pass isPlainToken before any URL is fetched for it.
  if (!entry || !isPlainToken(mc)) return Error{"未知的 Minecraft 版本: " + mc};

  const std::string failed = "获取版本 " + mc + " 元数据失败";
  auto doc = fetchParsed(cat, ctx, cat.URLPair(entry->url), failed, parseVersionDoc);
  if (!doc) return doc.error();

  VersionMeta meta{mc, doc->javaMajor, doc->serverURL, doc->serverSHA1};
  if (meta.javaMajor == 0) meta.javaMajor = staticJavaFor(**m, mc);
  // A version whose JSON has no server download cannot be created as a vanilla server.
  if (meta.serverURL.empty()) return Error{"版本 " + mc + " 没有官方服务端"};
  return meta;
}

}  // namespace mcsrc
