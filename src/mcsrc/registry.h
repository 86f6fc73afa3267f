#pragma once
// The fixed table of the twelve server cores, in the order every core list
// shows them, and the three operations by core id. Built once, read-only.
// A row says everything that sets its core apart (kind, how creation places
// the server, fixed Java, path needs), so a new core is a source file plus
// one row.
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "mcsrc/catalogue.h"
#include "base/result.h"
#include "mcsrc/types.h"

namespace mcsrc {

std::vector<CoreInfo> Cores();
bool Exists(const Core& core);
// Nothing for an unknown id.
std::optional<CoreTraits> TraitsOf(const Core& core);
// Game for an unknown id.
CoreKind KindOf(const Core& core);

// Unknown core: BadRequest "未知核心类型: %s"; every other failure is
// Upstream. Only vanilla honours `snapshots`.
Result<std::vector<MCVersion>> ListVersions(const Catalogue& cat, const Context& ctx, const Core& core, bool snapshots);
// A core without builds (vanilla) answers an empty list.
Result<std::vector<BuildInfo>> ListBuilds(const Catalogue& cat, const Context& ctx, const Core& core, const std::string& version);
// Only for cores whose server is one ready jar; the others are set up by
// their own creation steps ("核心 %s 不走通用下载流程").
Result<Artifact> GenericArtifact(const Catalogue& cat, const Context& ctx, const Core& core, const std::string& version,
                                 const std::string& build);

}  // namespace mcsrc
