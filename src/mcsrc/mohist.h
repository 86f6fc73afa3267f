#pragma once
// The Mohist API, which serves the projects "mohist" and "banner". No mirror
// exists for it.
//
// The build fields are read under the names `id`, `file_sha256` and
// `build_date`; builds that instead carry `number`, `fileSha256` and
// `createdAt` (as the Mohist maintainers describe their API) are read too.
#include <cstdint>
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

struct MohistBuild {
  int64_t id = 0;
  std::string sha256;
  std::string date;  // year-month-day
};

Result<std::vector<std::string>> parseMohistVersions(const Json& doc);
// Highest id first. A build date that is neither an RFC 3339 date-time nor
// a number of (milli)seconds since 1970 fails the whole document.
Result<std::vector<MohistBuild>> parseMohistBuilds(const Json& doc);

Result<std::vector<std::string>> mohistVersions(const Catalogue& cat, const Context& ctx, const std::string& project);
Result<std::vector<BuildInfo>> mohistBuilds(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc);
// `build` "" or "latest": the highest build.
Result<Artifact> mohistArtifact(const Catalogue& cat, const Context& ctx, const std::string& project, const std::string& mc,
                                const std::string& build);

inline Result<std::vector<std::string>> MohistVersions(const Catalogue& cat, const Context& ctx) { return mohistVersions(cat, ctx, "mohist"); }
inline Result<std::vector<BuildInfo>> MohistBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  return mohistBuilds(cat, ctx, "mohist", mc);
}
inline Result<Artifact> MohistArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  return mohistArtifact(cat, ctx, "mohist", mc, build);
}
inline Result<std::vector<std::string>> BannerVersions(const Catalogue& cat, const Context& ctx) { return mohistVersions(cat, ctx, "banner"); }
inline Result<std::vector<BuildInfo>> BannerBuilds(const Catalogue& cat, const Context& ctx, const std::string& mc) {
  return mohistBuilds(cat, ctx, "banner", mc);
}
inline Result<Artifact> BannerArtifact(const Catalogue& cat, const Context& ctx, const std::string& mc, const std::string& build) {
  return mohistArtifact(cat, ctx, "banner", mc, build);
}

}  // namespace mcsrc
