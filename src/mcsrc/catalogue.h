#pragma once
// What every core source needs from outside the catalogue: the services'
// base addresses, the downloader, the download-source setting and the
// Mojang version manifest. One Catalogue per program (tests make their own);
// every source operation takes it first.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/endpoints.h"
#include "base/context.h"
#include "base/result.h"
#include "dl/fetch.h"
#include "mcsrc/manifest.h"

namespace mcsrc {

class Catalogue {
 public:
  // `source` answers the download-source setting ("auto", "mirror",
  // "official") and is asked on every call, so a change applies to the next
  // request. The manifest's last good copy is kept in `cacheDir`.
  Catalogue(const app::Endpoints& endpoints, dl::Downloader& downloader, std::function<std::string()> source,
            const std::string& cacheDir);

  std::string endpoint(std::string_view key) const { return endpoints_.Get(key); }
  dl::Downloader& downloader() const { return downloader_; }

  // "official" → [official]; "mirror" → [mirror]; anything else → [mirror, official].
  std::vector<std::string> Order2(const std::string& mirror, const std::string& official) const;
  // A URL on one of the Mojang hosts (metadata, data, launcher metadata,
  // launcher) has that base address replaced by the mirror's; the pair is
  // then ordered by Order2. Any other URL comes back alone.
  std::vector<std::string> URLPair(const std::string& url) const;
  // True when the setting forbids the mirror ("official").
  bool officialOnly() const;

  // The manifest, at most ten minutes old (see ManifestCache).
  Result<std::shared_ptr<const Manifest>> manifest(const Context& ctx) const;

 private:
  const app::Endpoints& endpoints_;
  dl::Downloader& downloader_;
  const std::function<std::string()> source_;
  mutable ManifestCache manifests_;
};

// Whether version a is newer than or equal to version b by the manifest;
// false when either is unknown. The error is the manifest's.
Result<bool> NewerOrEqual(const Catalogue& cat, const Context& ctx, const std::string& a, const std::string& b);

}  // namespace mcsrc
