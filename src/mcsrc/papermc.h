#pragma once
// The PaperMC download service ("fill", API v3): paper and folia (game
// cores, filtered and floored) and the proxies velocity and waterfall (their
// own versions, exactly as listed). No mirror exists for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

struct FillDownload {
  std::string name, url, sha256;
};

struct FillBuild {
  int64_t id = 0;
  std::string channel;
  std::optional<FillDownload> server;  // downloads["server:default"]
};

// Documents as the service sends them.
Result<std::vector<std::string>> parseFillVersions(const Json& doc);
Result<FillBuild> parseFillBuild(const Json& doc);
// A bare list of builds, returned highest id first.
Result<std::vector<FillBuild>> parseFillBuildList(const Json& doc);

// Highest build first, only that one recommended, labelled by channel.
std::vector<BuildInfo> fillBuildInfos(const std::vector<FillBuild>& builds);
// The server jar of one build; fails when the build has no usable download.
Result<Artifact> fillArtifactOf(const std::string& project, const FillBuild& build);

// `game`: drop "-rc", "-pre" and "snapshot" ids, then orderAndFloor.
Result<std::vector<std::string>> fillVersions(const Catalogue& cat, const Context& ctx, const std::string& project, bool game);
Result<std::vector<BuildInfo>> fillBuilds(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc);
// `build` "" or "latest": the newest build.
Result<Artifact> fillArtifact(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc,
                              const std::string& build);

inline Result<std::vector<std::string>> PaperVersions(const Catalogue& cat, const Context& ctx) { return fillVersions(cat, ctx, "paper", true); }
inline Result<std::vector<BuildInfo>> PaperBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  return fillBuilds(cat, ctx, "paper", mc);
}
inline Result<std::vector<std::string>> FoliaVersions(const Catalogue& cat, const Context& ctx) { return fillVersions(cat, ctx, "folia", true); }
inline Result<std::vector<BuildInfo>> FoliaBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  return fillBuilds(cat, ctx, "folia", mc);
}
inline Result<Artifact> FoliaArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  return fillArtifact(cat, ctx, "folia", mc, build);
}
inline Result<std::vector<std::string>> VelocityVersions(const Catalogue& cat, const Context& ctx) {
  return fillVersions(cat, ctx, "velocity", false);
}
inline Result<std::vector<BuildInfo>> VelocityBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  return fillBuilds(cat, ctx, "velocity", mc);
}
inline Result<Artifact> VelocityArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  return fillArtifact(cat, ctx, "velocity", mc, build);
}
inline Result<std::vector<std::string>> WaterfallVersions(const Catalogue& cat, const Context& ctx) {
  return fillVersions(cat, ctx, "waterfall", false);
}
inline Result<std::vector<BuildInfo>> WaterfallBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  return fillBuilds(cat, ctx, "waterfall", mc);
}
inline Result<Artifact> WaterfallArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  return fillArtifact(cat, ctx, "waterfall", mc, build);
}

}  // namespace mcsrc
