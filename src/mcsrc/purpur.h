#pragma once
// The Purpur API (v2). No mirror exists for it.
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

struct PurpurVersionDoc {
  std::string latest;
  std::vector<std::string> all;  // oldest first, as the API lists them
};

Result<std::vector<std::string>> parsePurpurProject(const Json& doc);
Result<PurpurVersionDoc> parsePurpurVersion(const Json& doc);
// Newest first; the API's `latest` is the recommended one wherever it stands.
std::vector<BuildInfo> purpurBuildInfos(const PurpurVersionDoc& doc);

Result<std::vector<std::string>> PurpurVersions(const Catalogue& cat, const Context& ctx);
Result<std::vector<BuildInfo>> PurpurBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc);
// `build` "" or "latest": the API's latest build. Asks for the build's MD5.
Result<Artifact> PurpurArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build);

}  // namespace mcsrc
