#pragma once
// The Leaves API (v2). No mirror exists for it.
#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

struct LeavesBuild {
  int64_t build = 0;
  std::string channel;
  std::string name, sha256;  // downloads.application
};

Result<std::vector<std::string>> parseLeavesProject(const Json& doc);
// Highest build first.
Result<std::vector<LeavesBuild>> parseLeavesBuilds(const Json& doc);

Result<std::vector<std::string>> LeavesVersions(const Catalogue& cat, const Context& ctx);
Result<std::vector<BuildInfo>> LeavesBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc);
// `build` "" or "latest": the highest build.
Result<Artifact> LeavesArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build);

}  // namespace mcsrc
