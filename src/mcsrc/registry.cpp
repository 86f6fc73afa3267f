/*
 * Holds one static table of server cores, each row pairing display info and traits with optional
 * operations for versions, builds and a download artifact. Public lookups scan the table by id.
 * The list and artifact entry points return a bad-request error for an unknown id and an empty
 * list when the versions or builds operation is absent. They route every call through fromOutside,
 * so an internal failure under a known core comes back as an upstream error.
 */
#include "mcsrc/registry.h"

#include <functional>

#include "mcsrc/fabric.h"
#include "mcsrc/forge.h"
#include "mcsrc/leaves.h"
#include "mcsrc/catalogue.h"
#include "mcsrc/mohist.h"
#include "mcsrc/neoforge.h"
#include "mcsrc/papermc.h"
#include "mcsrc/purpur.h"
#include "mcsrc/vanilla.h"

namespace mcsrc {
namespace {

using VersionsFn = std::function<Result<std::vector<MCVersion>>(const Catalogue&, const Context&, bool snapshots)>;
using BuildsFn =
    std::function<Result<std::vector<BuildInfo>>(const Catalogue&, const Context&, const std::string& version)>;
using ArtifactFn = std::function<Result<Artifact>(const Catalogue&, const Context&, const std::string& version,
                                                  const std::string& build)>;

// One row of the table: what the interface shows (its kind comes from the
// traits), what creation and starting depend on, and the source's
// operations (each may be absent).
struct coreImpl {
  CoreInfo Info;
  CoreTraits Traits;
  // Versions, Builds and Artifact may be null; ListVersions and ListBuilds then return an empty
  // list and GenericArtifact a bad request.
  VersionsFn Versions;
  BuildsFn Builds;
  ArtifactFn Artifact;
};

// A source's plain id list as selectable versions. Latest marks the
// manifest's newest release; without a manifest nothing is marked.
VersionsFn plainList(std::function<Result<std::vector<std::string>>(const Catalogue&, const Context&)> source) {
  // The snapshots flag is ignored and every id is typed "release"; a failed manifest fetch does
  // not fail the list.
  return [source = std::move(source)](const Catalogue& cat, const Context& ctx,
                                      bool) -> Result<std::vector<MCVersion>> {
    auto ids = source(cat, ctx);
    if (!ids) return ids.error();
    std::string latest;
    if (auto m = cat.manifest(ctx)) latest = (*m)->latestRelease;
    std::vector<MCVersion> out;
    for (auto& id : *ids) out.push_back({id, "release", id == latest});
    return out;
  };
}

constexpr CoreTraits kPlainJar{};
// Hybrid cores differ from plain jars in kind and needsAsciiPath; every other field keeps
// CoreTraits's defaults.
constexpr CoreTraits kHybridJar{.kind = CoreKind::Hybrid, .needsAsciiPath = true};

// Proxies differ from plain jars in kind and a fixed Java version, 21 for velocity and 17 for
// waterfall in the table below.
CoreTraits proxyJar(int java) { return {.kind = CoreKind::Proxy, .fixedJava = java}; }

const std::vector<coreImpl>& registry() {
  // The immediately invoked lambda builds the table once, on the first call, and later calls
  // return the same vector under C++ local static rules.
  static const std::vector<coreImpl> table = [] {
    std::vector<coreImpl> t;
    // Vanilla uses the Mojang jar placement and has neither builds nor a generic artifact, so
    // ListBuilds gives an empty list and GenericArtifact refuses it.
    t.push_back({{"vanilla", "Vanilla 原版", "纯净", "Mojang 官方服务端，原汁原味"},
                 {.placement = Placement::MojangJar},
                 VanillaVersions,
                 nullptr,
                 nullptr});
    t.push_back({{"paper", "Paper", "插件", "最流行的高性能插件服务端"},
                 kPlainJar,
                 plainList(PaperVersions),
                 PaperBuilds,
                 [](const Catalogue& cat, const Context& c, const std::string& v, const std::string& b) {
                   // Paper's artifact calls fillArtifact with "paper" directly, since papermc.h
                   // declares no PaperArtifact wrapper.
                   return fillArtifact(cat, c, "paper", v, b);
                 }});
    t.push_back({{"purpur", "Purpur", "插件+", "Paper 分支，更多可调项与特性"},
                 kPlainJar,
                 plainList(PurpurVersions),
                 PurpurBuilds,
                 PurpurArtifact});
    t.push_back({{"leaves", "Leaves", "插件·仿原版", "Paper 分支，修复原版特性（刷铁轨等），国人维护"},
                 kPlainJar,
                 plainList(LeavesVersions),
                 LeavesBuilds,
                 LeavesArtifact});
    t.push_back({{"folia", "Folia", "插件·多线程", "Paper 官方多线程分支，适合大量玩家分散场景"},
                 kPlainJar,
                 plainList(FoliaVersions),
                 FoliaBuilds,
                 FoliaArtifact});
    t.push_back({{"fabric", "Fabric", "模组·轻量", "轻量模组加载器，启动快、更新快"},
                 {.placement = Placement::FabricLauncher},
                 plainList(FabricMCVersions),
                 FabricLoaders,
                 nullptr});
    // NeoForge's builds operation keeps only the build list and drops the mirror's installer paths
    // from NeoBuildList.
    t.push_back({{"neoforge", "NeoForge", "模组·主流", "1.20.2+ 模组生态主流（Forge 的社区继任者）"},
                 {.placement = Placement::NeoForgeInstaller},
                 [](const Catalogue& cat, const Context& c, bool) { return NeoMCVersions(cat, c); },
                 [](const Catalogue& cat, const Context& c, const std::string& v) -> Result<std::vector<BuildInfo>> {
                   auto list = NeoBuilds(cat, c, v);
                   if (!list) return list.error();
                   return std::move(list->builds);
                 },
                 nullptr});
    t.push_back({{"forge", "Forge", "模组·经典", "经典模组加载器，适合 1.20.1 及更早的整合包"},
                 {.placement = Placement::ForgeInstaller},
                 plainList(ForgeMCVersions),
                 ForgeBuilds,
                 nullptr});
    t.push_back({{"mohist", "Mohist", "混合·Forge+插件", "Forge 模组与 Bukkit 插件共存，整合包服首选之一"},
                 kHybridJar,
                 plainList(MohistVersions),
                 MohistBuilds,
                 MohistArtifact});
    t.push_back({{"banner", "Banner", "混合·Fabric+插件", "Mohist 团队出品，Fabric 模组与 Bukkit 插件共存"},
                 kHybridJar,
                 plainList(BannerVersions),
                 BannerBuilds,
                 BannerArtifact});
    t.push_back({{"velocity", "Velocity", "代理·主流", "PaperMC 出品的现代群组代理端，搭配多后端服使用"},
                 proxyJar(21),
                 plainList(VelocityVersions),
                 VelocityBuilds,
                 VelocityArtifact});
    t.push_back({{"waterfall", "Waterfall", "代理·经典", "BungeeCord 分支（已停更但仍可用），老群组服兼容"},
                 proxyJar(17),
                 plainList(WaterfallVersions),
                 WaterfallBuilds,
                 WaterfallArtifact});
    return t;
  }();
  return table;
}

// Linear scan by id; with duplicate ids the first row wins, and an unknown id gives null.
const coreImpl* lookup(const Core& core) {
  for (const auto& c : registry())
    if (c.Info.id == core) return &c;
  return nullptr;
}

Error unknownCore(const Core& core) { return badRequest("未知核心类型: " + core); }

// Lists and files come from outside services: whatever fails below a known
// core (no builds, an unknown version, a bad document) is their failure.
template <class T>
Result<T> fromOutside(Result<T> r) {
  // A success, or an error of any kind other than Internal, passes through unchanged; only
  // Internal errors are rewritten, keeping their message.
  if (r || r.error().kind != ErrorKind::Internal) return r;
  return upstream(r.error().message);
}

}  // namespace

std::vector<CoreInfo> Cores() {
  std::vector<CoreInfo> out;
  for (const auto& c : registry()) {
    out.push_back(c.Info);
    // Each returned CoreInfo takes its kind from the row's traits, overriding whatever the row's
    // info held.
    out.back().kind = c.Traits.kind;
  }
  return out;
}

bool Exists(const Core& core) { return lookup(core) != nullptr; }

std::optional<CoreTraits> TraitsOf(const Core& core) {
  const coreImpl* c = lookup(core);
  if (!c) return std::nullopt;
  return c->Traits;
}

CoreKind KindOf(const Core& core) {
  const coreImpl* c = lookup(core);
  // An unknown core reports CoreKind::Game rather than failing; Exists or TraitsOf tells it apart
  // from a real game core.
  return c ? c->Traits.kind : CoreKind::Game;
}

Result<std::vector<MCVersion>> ListVersions(const Catalogue& cat, const Context& ctx, const Core& core, bool snapshots) {
  const coreImpl* c = lookup(core);
  if (!c) return unknownCore(core);
  // Unknown cores fail before the absent-operation check, so an empty list here always means a
  // known core.
  if (!c->Versions) return std::vector<MCVersion>{};
  return fromOutside(c->Versions(cat, ctx, snapshots));
}

Result<std::vector<BuildInfo>> ListBuilds(const Catalogue& cat, const Context& ctx, const Core& core, const std::string& version) {
  const coreImpl* c = lookup(core);
  if (!c) return unknownCore(core);
  if (!c->Builds) return std::vector<BuildInfo>{};
  return fromOutside(c->Builds(cat, ctx, version));
}

Result<Artifact> GenericArtifact(const Catalogue& cat, const Context& ctx, const Core& core, const std::string& version,
                                 const std::string& build) {
  const coreImpl* c = lookup(core);
  if (!c) return unknownCore(core);
  // A known core without an artifact operation gets a bad request, not an upstream error, because
  // fromOutside is never reached.
  if (!c->Artifact) return badRequest("核心 " + core + " 不走通用下载流程");
  return fromOutside(c->Artifact(cat, ctx, version, build));
}

}  // namespace mcsrc
