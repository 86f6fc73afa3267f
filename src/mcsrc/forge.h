#pragma once
// Forge: supported Minecraft versions, builds and the installer jar. The
// version and build lists with checksums exist only on the mirror and are
// skipped when the download-source setting is "official"; the promotions
// file and the maven metadata are the official fallbacks.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

using ForgePromos = std::map<std::string, std::string>;  // "1.20.1-recommended" → "47.2.0"

struct ForgeBuild {
  int64_t build = 0;
  std::string version;
  std::string installerSHA1;  // the "jar"/"installer" file's hash, if listed
};

Result<ForgePromos> parseForgePromos(const Json& doc);
// The Minecraft ids named by promotion keys ("-latest", then "-recommended"
// cut off), each once, in key order.
std::vector<std::string> forgeIdsFromPromos(const ForgePromos& promos);
Result<std::vector<std::string>> parseForgeMirrorVersions(const Json& doc);
// The mirror's build list, highest build first.
Result<std::vector<ForgeBuild>> parseForgeBuildList(const Json& doc);
// The Forge versions for `mc` from the maven metadata's "<mc>-<forge>"
// entries, newest first.
std::vector<std::string> forgeVersionsFor(const std::vector<std::string>& mavenVersions, const std::string& mc);

Result<std::vector<std::string>> ForgeMCVersions(const Catalogue& cat, const Context& ctx);
Result<std::vector<BuildInfo>> ForgeBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc);
// Mirror and official installer addresses by the download-source rule. The
// SHA-1 comes from the mirror's build list, else from the ".sha1" file the
// maven publishes beside the installer, else it stays empty (size check
// only). Fails only for a version or build that is not a plain token.
Result<Artifact> ForgeInstallerArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build);

}  // namespace mcsrc
