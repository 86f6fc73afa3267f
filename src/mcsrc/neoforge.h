#pragma once
// NeoForge: versions (the vanilla releases from 1.20.2 on), builds and the
// installer jar. The build list with installer paths exists only on the
// mirror and is skipped when the download-source setting is "official"; the
// maven metadata is the official fallback.
#include <map>
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

struct NeoMirrorBuild {
  std::string version, installerPath;
};

struct NeoBuildList {
  std::vector<BuildInfo> builds;                      // newest first
  std::map<std::string, std::string> installerPaths;  // version → mirror path; empty from the maven
};

Result<std::vector<NeoMirrorBuild>> parseNeoMirrorBuilds(const Json& doc);

// Which NeoForge versions belong to a Minecraft version: 1.20.4 → "20.4.",
// 1.21 → "21.0."; year-numbered 26.1 → "26.1.0." and "26.1-", 26.1.2 →
// "26.1.2." and "26.1.2-" (NeoForge numbers those as <mc with patch>.<build>).
std::vector<std::string> mcToNeoPrefixes(const std::string& mc);
// The versions of `mavenVersions` that belong to `mc`, newest first.
std::vector<std::string> neoVersionsFor(const std::vector<std::string>& mavenVersions, const std::string& mc);
// Builds from the mirror's list, newest first; the newest is recommended
// unless it is a beta.
NeoBuildList neoBuildsFromMirror(std::vector<NeoMirrorBuild> mirror);

Result<std::vector<MCVersion>> NeoMCVersions(const Catalogue& cat, const Context& ctx);
Result<NeoBuildList> NeoBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc);
// Mirror (installerPath from NeoBuilds, else the standard maven path) and
// official addresses by the download-source rule, with the SHA-1 the maven
// publishes beside the installer when it can be had. Fails only for a build
// that is not a plain token; an unusable installerPath counts as absent.
Result<Artifact> NeoInstallerArtifact(const Catalogue& cat, const Context& ctx, const std::string& build, const std::string& installerPath);

}  // namespace mcsrc
