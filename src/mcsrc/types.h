#pragma once
// The catalogue's shared types: cores, selectable versions, builds and the
// description of a downloadable server file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace mcsrc {

using Core = std::string;  // one of the twelve ids of the registry

// What a core is to the user: a game server, one that also loads both mods
// and plugins, or a proxy in front of other servers.
enum class CoreKind { Game, Hybrid, Proxy };
// "game", "hybrid", "proxy": the words the interface and the instance list use.
std::string_view wireName(CoreKind kind);

// How a creation puts a core's server into the instance folder.
enum class Placement {
  MojangJar,          // the official server jar of the version
  SourceJar,          // one ready jar from the core's own source
  FabricLauncher,     // Fabric's server launcher beside the official jar
  ForgeInstaller,     // Forge's installer, run in the folder
  NeoForgeInstaller,  // NeoForge's installer, run in the folder
};

// What creating and starting a server of a core depend on.
struct CoreTraits {
  CoreKind kind = CoreKind::Game;
  Placement placement = Placement::SourceJar;
  int fixedJava = 0;            // the Java major whatever the version (proxies); 0: the version's
  bool needsAsciiPath = false;  // its loader fails in folders whose path is not plain ASCII
};

struct CoreInfo {
  Core id;
  std::string name;
  std::string tag;
  std::string desc;
  CoreKind kind = CoreKind::Game;
};

struct MCVersion {
  std::string id;
  std::string type;  // the manifest's type; "release" outside the vanilla list
  bool latest = false;
  bool operator==(const MCVersion&) const = default;
};

struct BuildInfo {
  std::string id;     // build number, loader version or similar
  std::string label;  // channel or build date; may be empty
  bool recommended = false;
  bool operator==(const BuildInfo&) const = default;
};

// A server file as a source describes it; the caller picks the destination.
struct Artifact {
  std::vector<std::string> urls;  // in the order to try
  std::string sha1, sha256, md5;  // hexadecimal; empty = not published
  std::string fileName;
  int64_t minSize = 0;
};

// What creating a vanilla server needs to know about a version.
struct VersionMeta {
  std::string id;
  int javaMajor = 0;
  std::string serverURL;
  std::string serverSHA1;
};

// JSON forms sent to the web interface: all three keys of an MCVersion;
// a BuildInfo's "label" only when non-empty, "recommended" only when true.
Json toJson(const CoreInfo& info);
Json toJson(const MCVersion& version);
Json toJson(const BuildInfo& build);
template <class T>
Json toJson(const std::vector<T>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(toJson(item));
  return list;
}

}  // namespace mcsrc
