/*
 * Decides where downloads come from under the current download-source setting, and holds the
 * Mojang version manifest cache. Order2 and officialOnly ask the setting callback anew on every
 * call. URLPair swaps a Mojang base address for the mirror's and hands the pair to Order2. The
 * manifest cache fetches the version manifest through URLPair, so the manifest follows the setting
 * too, and it keeps its copy in the cache folder.
 */
#include "mcsrc/catalogue.h"

#include "platform/path.h"

namespace mcsrc {

Catalogue::Catalogue(const app::Endpoints& endpoints, dl::Downloader& downloader,
                     std::function<std::string()> source, const std::string& cacheDir)
    : endpoints_(endpoints),
      downloader_(downloader),
      source_(std::move(source)),
      manifests_(
          [this](const Context& ctx) {
            // Runs at fetch time, so the endpoints and setting in force then are the ones used.
            return downloader_.FetchBytes(ctx, URLPair(endpoint("mojangMeta") + "/mc/game/version_manifest_v2.json"));
          },
          platform::joinPath(cacheDir, kManifestFile)) {}

std::vector<std::string> Catalogue::Order2(const std::string& mirror, const std::string& official) const {
  const std::string source = source_();
  if (source == "official") return {official};
  if (source == "mirror") return {mirror};
  // "auto" and any unrecognised value try the mirror first, then the official host.
  return {mirror, official};
}

bool Catalogue::officialOnly() const { return source_() == "official"; }

std::vector<std::string> Catalogue::URLPair(const std::string& url) const {
  const std::string mirrorBase = endpoint("bmclapi");
  std::string changed = url;
  for (const char* key : {"mojangMeta", "mojangData", "mojangLauncherMeta", "mojangLauncher"}) {
    const std::string base = endpoint(key);
    // Only a whole base address at the start counts, so a host that merely
    // begins with the same text is left alone.
    const bool atStart = !base.empty() && changed.compare(0, base.size(), base) == 0 &&
                         (changed.size() == base.size() || changed[base.size()] == '/' || changed[base.size()] == '?');
    if (atStart) {
      // Only the base is replaced, and the path and query after it are kept; the loop stops at the
      // first base that matched.
      changed = mirrorBase + changed.substr(base.size());
      break;
    }
  }
  // An unchanged URL means no base was rewritten, so there is only one address to try.
  if (changed == url) return {url};
  return Order2(changed, url);
}

Result<std::shared_ptr<const Manifest>> Catalogue::manifest(const Context& ctx) const { return manifests_.get(ctx); }

Result<bool> NewerOrEqual(const Catalogue& cat, const Context& ctx, const std::string& a, const std::string& b) {
  auto m = cat.manifest(ctx);
  if (!m) return m.error();
  return (*m)->newerOrEqual(a, b);
}

}  // namespace mcsrc
