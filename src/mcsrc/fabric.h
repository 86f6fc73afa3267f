#pragma once
// Fabric meta: game versions, loaders, the installer version and the server
// launcher jar. Every document exists on the official service and on the
// mirror ("/fabric-meta" + the same path), tried by the download-source rule.
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

struct FabricEntry {
  std::string version;
  bool stable = false;
};

// /v2/versions/game and /v2/versions/installer.
Result<std::vector<FabricEntry>> parseFabricEntries(const Json& doc);
// /v2/versions/loader/<mc>: the `loader` object of every entry.
Result<std::vector<FabricEntry>> parseFabricLoaders(const Json& doc);
// In the given order; only the first stable loader is recommended.
std::vector<BuildInfo> fabricLoaderInfos(const std::vector<FabricEntry>& loaders);

Result<std::vector<std::string>> FabricMCVersions(const Catalogue& cat, const Context& ctx);
Result<std::vector<BuildInfo>> FabricLoaders(const Catalogue& cat, const Context& ctx, const std::string& mc);
// The first stable installer, else the first listed.
Result<std::string> FabricInstallerVersion(const Catalogue& cat, const Context& ctx);
// No network access; fails only for a version that is not a plain token.
Result<Artifact> FabricServerArtifact(const Catalogue& cat, const std::string& mc, const std::string& loader, const std::string& installer);

}  // namespace mcsrc
