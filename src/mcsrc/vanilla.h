#pragma once
// Vanilla's own version list and metadata, the 1.12.2 floor that every game
// core's list shares, and the Java major a Minecraft version needs.
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/json.h"
#include "base/result.h"
#include "mcsrc/manifest.h"
#include "mcsrc/types.h"

namespace mcsrc {

inline constexpr const char* kFloorVersion = "1.12.2";

// Releases (and snapshots when asked) newest first, down to 1.12.2; old betas
// and alphas never. Latest marks the manifest's newest release and snapshot.
std::vector<MCVersion> vanillaVersions(const Manifest& m, bool snapshots);
Result<std::vector<MCVersion>> VanillaVersions(const Catalogue& cat, const Context& ctx, bool snapshots);

// Keeps ids the manifest knows, once each, none older than 1.12.2, sorted
// newest first by manifest position.
std::vector<std::string> orderAndFloor(const Manifest& m, const std::vector<std::string>& ids);
Result<std::vector<std::string>> orderAndFloor(const Catalogue& cat, const Context& ctx, const std::vector<std::string>& ids);

// By manifest position: 26.1+ → 25, 1.20.5+ → 21, 1.18+ → 17, 1.17+ → 16,
// anything else (unknown ids and missing thresholds included) → 8.
int staticJavaFor(const Manifest& m, const std::string& mc);

// The keys of a version's own JSON that creation needs.
struct VersionDoc {
  int javaMajor = 0;  // 0 when absent
  std::string serverURL, serverSHA1;
};
Result<VersionDoc> parseVersionDoc(const Json& doc);

// Fetches the version's JSON (mirror or official); the Java major falls back
// to staticJavaFor when the document has none.
Result<VersionMeta> GetVersionMeta(const Catalogue& cat, const Context& ctx, const std::string& mc);

}  // namespace mcsrc
