/*
 * Turns the catalogue's types into the JSON objects sent to the web interface; a core's kind goes
 * out as the word from wireName.
 */
#include "mcsrc/types.h"

namespace mcsrc {

std::string_view wireName(CoreKind kind) {
  switch (kind) {
    case CoreKind::Hybrid:
      return "hybrid";
    case CoreKind::Proxy:
      return "proxy";
    case CoreKind::Game:
      break;
  }
  // Game, and any value outside the three named cases, falls through to "game".
  return "game";
}

Json toJson(const CoreInfo& info) {
  return Json{{"id", info.id},
              {"name", info.name},
              {"tag", info.tag},
              {"desc", info.desc},
              {"kind", wireName(info.kind)}};
}

Json toJson(const MCVersion& version) {
  return Json{{"id", version.id}, {"type", version.type}, {"latest", version.latest}};
}

Json toJson(const BuildInfo& build) {
  Json out{{"id", build.id}};
  if (!build.label.empty()) out["label"] = build.label;
  if (build.recommended) out["recommended"] = true;
  return out;
}

}  // namespace mcsrc
