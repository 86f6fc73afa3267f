/*
 * Turns a creation request into a finished server directory and a registered instance.
 * validateCreate normalises the request, picks a free directory under the chosen root from the
 * slug of the name, and reserves the name and directory with the manager. CreateAsync then opens a
 * task and runs runCreate on a worker, under a deadline. runCreate walks six logged steps: the
 * Java major, the runtime and the directory, the server files placed the way the core's placement
 * says, the installer where one was placed, the game files for non-proxy cores, and finally the
 * run script, instance.json and registration. A failed run has its directory removed, and the
 * reservation is released either way before the task ends.
 */
#include "inst/create.h"

#include <cstdio>
#include <ctime>
#include <algorithm>
#include <filesystem>

#include "base/strings.h"
#include "base/utf8.h"
#include "inst/installer.h"
#include "inst/launch.h"
#include "inst/names.h"
#include "inst/props.h"
#include "mcsrc/fabric.h"
#include "mcsrc/forge.h"
#include "mcsrc/neoforge.h"
#include "mcsrc/registry.h"
#include "mcsrc/vanilla.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace inst {
namespace fs = std::filesystem;
namespace {

constexpr int kDefaultPort = 25565;
constexpr int kMinXmxMb = 512;
constexpr int kDefaultXmxMb = 2048;
// Caps only the initial heap: with xmx 4096 the initial heap is 1024, and with xmx 768 it is 768.
constexpr int kXmsCapMb = 1024;
// Bounds the directory search to base, base-2 … base-999.
constexpr int kMaxDirectorySuffix = 999;
// 1 << 20 bytes, the smallest download accepted for the vanilla server jar.
constexpr int64_t kVanillaMinSize = 1 << 20;
constexpr const char* kEulaAddress = "https://aka.ms/MinecraftEULA";

// Indexed by runCreate's StartStep(0..5) calls, so the order of these names must match the order
// of the steps there.
const std::vector<std::string> kSteps{"解析版本信息", "准备 Java 运行时", "下载服务端核心",
                                      "安装服务端", "写入配置文件", "生成启动脚本"};

bool isASCII(std::string_view text) {
  // The cast matters because char may be signed: a UTF-8 byte would then be negative and would
  // pass a plain `< 0x80` test.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether something is at `path`, or it cannot be told: either way, not ours to take.
bool pathTaken(const std::string& path) {
  std::error_code ec;
  // symlink_status, not status, so a dangling symlink still counts as taken instead of reading as
  // not found.
  const auto status = fs::symlink_status(platform::pathFromUtf8(path), ec);
  return !(ec ? ec == std::errc::no_such_file_or_directory : status.type() == fs::file_type::not_found);
}

Result<void> makeDirectories(const std::string& dir) {
  std::error_code ec;
  // An existing directory is no error for create_directories, so only ec decides the result.
  fs::create_directories(platform::pathFromUtf8(dir), ec);
  if (ec) return Error{ec.message()};
  return Ok();
}

std::string parentPath(const std::string& path) {
  return platform::utf8FromPath(platform::pathFromUtf8(path).parent_path());
}

Result<void> copyFile(const std::string& from, const std::string& to) {
  // Parents are made first because `to` may lie in subdirectories, such as the NeoForge libraries
  // path; an existing target is replaced.
  if (auto made = makeDirectories(parentPath(to)); !made) return made;
  std::error_code ec;
  fs::copy_file(platform::pathFromUtf8(from), platform::pathFromUtf8(to), fs::copy_options::overwrite_existing, ec);
  if (ec) return Error{"复制 " + from + " 失败: " + ec.message()};
  return Ok();
}

// Now, in the local zone, as instance.json records it.
Timestamp nowLocal() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  Timestamp stamp;
  stamp.seconds = std::chrono::sys_seconds(std::chrono::seconds(t));
  // The sub-second part is the distance between now and the whole second `t`, in nanoseconds.
  stamp.nanos = static_cast<int32_t>((now - std::chrono::system_clock::from_time_t(t)) / std::chrono::nanoseconds(1));
  stamp.offsetSeconds = static_cast<int32_t>(platform::localTime(t).utcOffsetSeconds);
  return stamp;
}

void removeDirectory(const std::string& dir) {
  std::error_code ec;
  // Errors are swallowed: this runs on a path that has already failed, and there is nothing more
  // to report.
  fs::remove_all(platform::pathFromUtf8(dir), ec);
}

std::string eulaText() {
  return std::string("# 用户已在 Kestrelix 中确认同意 Minecraft EULA (") + kEulaAddress + ")\neula=true\n";
}

}  // namespace

std::string slugify(std::string_view name, std::chrono::system_clock::time_point now) {
  std::string slug;
  // Each byte is handled on its own, so every byte of a non-ASCII character is dropped. For
  // example, "My Server 1.20" becomes "My-Server-1-20", and a wholly Chinese name leaves nothing.
  for (const char c : name) {
    if (c == ' ' || c == '.')
      slug += '-';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      slug += c;
  }
  const size_t first = slug.find_first_not_of("-_");
  if (first == std::string::npos) {
    const platform::LocalTime t = platform::localTime(std::chrono::system_clock::to_time_t(now));
    char stamp[40];
    // For example, a run at 14:05:09 on a given day yields "server-" plus the eight-digit date,
    // "-", and "140509". The 40-byte buffer easily holds that fixed-width text.
    std::snprintf(stamp, sizeof stamp, "server-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return stamp;
  }
  // A first kept character guarantees a last one, so for "-a_" first and last both point at "a"
  // and the result is "a".
  return slug.substr(first, slug.find_last_not_of("-_") - first + 1);
}

Creator::Creator(Manager& instances, app::ConfigStore& config, tasks::Manager& tasks, const mcsrc::Catalogue& catalogue,
                 JavaResolver resolveJava, CreateTiming timing)
    : instances_(instances),
      config_(config),
      tasks_(tasks),
      catalogue_(catalogue),
      resolveJava_(std::move(resolveJava)),
      timing_(timing) {}

Creator::~Creator() = default;

Result<std::string> Creator::chooseDirectory(const std::string& root, const std::string& name) const {
  const std::string base = platform::joinPath(root, slugify(name));
  for (int n = 1; n <= kMaxDirectorySuffix; ++n) {
    const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    // The manager is asked as well because a reserved directory is only made later, in runCreate's
    // step 1, so it may not exist on disk yet.
    if (!pathTaken(candidate) && !instances_.directoryReserved(candidate)) return candidate;
  }
  return badRequest("无法为实例分配目录（同名目录过多）");
}

Result<std::string> Creator::validateCreate(CreateReq& req) {
  // The name is trimmed before validation, so the reserved name and the conflict check both use
  // the trimmed form.
  req.name = trimSpace(req.name);
  if (auto valid = validateName(req.name); !valid) return valid.error();
  const auto traits = mcsrc::TraitsOf(req.core);
  if (!traits) return badRequest("未知核心类型: " + req.core);
  if (req.mc.empty()) return badRequest("请选择版本");
  // Proxy cores skip the EULA check; every other kind must carry it.
  if (traits->kind != mcsrc::CoreKind::Proxy && !req.eula) return badRequest("需要同意 Minecraft EULA 才能开服");
  if (instances_.Has(req.name)) return conflict("实例名已存在: " + req.name);
  // An out-of-range port is replaced, not refused: 0 or 70000 both become 25565. A heap below 512
  // likewise becomes 2048.
  if (req.port < 1 || req.port > 65535) req.port = kDefaultPort;
  if (req.xmxMb < kMinXmxMb) req.xmxMb = kDefaultXmxMb;

  req.root = trimSpace(req.root);
  // An empty root falls back to the configured servers root. The root is made here so that a bad
  // location is refused before any task exists.
  const std::string root = platform::cleanPath(req.root.empty() ? config_.ServersRoot() : req.root);
  if (auto made = makeDirectories(root); !made) return badRequest("存放目录不可用: " + made.error().message);
  // Another creation may take the directory between the choice and the
  // reservation: then choose again.
  for (;;) {
    auto dir = chooseDirectory(root, req.name);
    if (!dir) return dir.error();
    // Checked on every round, since each round may yield another directory; the refusal comes
    // before reservation, so nothing stays reserved.
    if (traits->needsAsciiPath && !isASCII(*dir))
      return badRequest("Mohist/Banner 与非英文路径不兼容，请把存放目录设为纯英文路径（当前将创建于：" + *dir + "）");
    auto reserved = instances_.reserveCreation(req.name, *dir);
    // The reservation returns an error, false when another creation got there first (which sends
    // the loop round again), or true when it succeeded.
    if (!reserved) return reserved.error();
    if (*reserved) return *dir;
  }
}

Result<std::string> Creator::CreateAsync(CreateReq req) {
  auto dir = validateCreate(req);
  if (!dir) return dir.error();
  // The task is opened only after validation, so a refused request leaves no task behind.
  auto created = tasks_.New("创建实例 " + req.name + "（" + req.core + " " + req.mc + "）", kSteps);
  // `req` and `dir` are captured by value because the worker outlives this call; `this` must
  // outlive the worker, which the member order in the class arranges.
  workers_.spawn([this, task = created.task, ctx = created.ctx, dir = *dir, req](std::stop_token stop) {
    const Context run = ctx.withTimeout(timing_.deadline);
    // A stop request on the worker, as made when the Creator is destroyed, cancels the run context
    // and with it every download and the installer.
    std::stop_callback quit(stop, [run] { run.cancel(); });
    // Clean up before the task ends: whoever sees it end may retry the name at once.
    const auto made = runCreate(run, *task, dir, req);
    // The directory goes before the reservation is released; otherwise a retry under the same name
    // would find the leftover and move on to "-2".
    if (!made) removeDirectory(dir);
    instances_.releaseCreating(req.name);
    if (made) {
      task->Finish(req.name);
    } else {
      task->Fail(made.error());
    }
  });
  return created.task->ID();
}

Result<void> Creator::fetchToInstance(const Context& ctx, tasks::Task& task, const std::string& sub,
                                      const std::string& dir, const std::string& dest,
                                      const mcsrc::Artifact& artifact) {
  // The cache path is CacheDir/sub/fileName, for example CacheDir/vanilla/1.20.1/server.jar, so
  // every instance of one version shares a single download.
  const std::string cached = platform::joinPath(platform::joinPath(config_.CacheDir(), sub), artifact.fileName);
  dl::FetchSpec spec{.urls = artifact.urls,
                     .dest = cached,
                     .sha1 = artifact.sha1,
                     .sha256 = artifact.sha256,
                     .md5 = artifact.md5,
                     .minSize = artifact.minSize};
  // The downloader is given the expected hashes and minimum size, so a cached file is reused only
  // when it still matches them.
  if (auto fetched = catalogue_.downloader().Fetch(ctx, task.ProgressFn("下载 " + artifact.fileName), spec); !fetched)
    return fetched;
  // `dest` is relative to `dir` and may contain subdirectories.
  return copyFile(cached, platform::joinPath(dir, dest));
}

Result<void> Creator::runCreate(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req) {
  // Step 0: which Java, and for game servers the official metadata.
  task.StartStep(0);
  // Checked again because runCreate is public and may be called without validateCreate.
  const auto traits = mcsrc::TraitsOf(req.core);
  if (!traits) return badRequest("未知核心类型: " + req.core);
  const bool proxy = traits->kind == mcsrc::CoreKind::Proxy;
  mcsrc::VersionMeta meta;
  int javaMajor = 0;
  // A core with a fixed Java skips the version metadata, leaving `meta` default-constructed; the
  // vanilla artifact below is built from it either way.
  if (traits->fixedJava > 0) {
    javaMajor = traits->fixedJava;
    task.Logf("代理端 %s 使用 Java %d", req.core.c_str(), javaMajor);
  } else {
    auto got = mcsrc::GetVersionMeta(catalogue_, ctx, req.mc);
    if (!got) return got.error();
    meta = std::move(*got);
    javaMajor = meta.javaMajor;
    task.Logf("MC %s 需要 Java %d（来自官方元数据）", req.mc.c_str(), javaMajor);
  }

  // Step 1: the runtime, then the directory.
  task.StartStep(1);
  auto java = resolveJava_(ctx, javaMajor, task.LogFn(), task.ProgressFn("下载 Java " + std::to_string(javaMajor)));
  if (!java) return java.error();
  task.Logf("Java 就绪: %s", java->c_str());
  // The directory is made only after Java is ready, so a failure in the earlier steps never leaves
  // an empty directory.
  if (auto made = makeDirectories(dir); !made) return made;

  // Step 2: the server files.
  task.StartStep(2);
  Settings s;
  s.name = req.name;
  s.core = req.core;
  s.mc = req.mc;
  s.build = req.build;
  s.javaMajor = javaMajor;
  s.javaPath = *java;
  s.xmxMb = req.xmxMb;
  s.xmsMb = std::min(req.xmxMb, kXmsCapMb);
  s.createdAt = nowLocal();
  mcsrc::Artifact vanilla;
  // Built for every core; only the placements that use it ever download it.
  vanilla.urls = catalogue_.URLPair(meta.serverURL);
  vanilla.sha1 = meta.serverSHA1;
  vanilla.fileName = "server.jar";
  vanilla.minSize = kVanillaMinSize;
  // `s` is passed in because Fabric records the loader build it actually chose there.
  auto placed = place(ctx, task, traits->placement, dir, req, vanilla, s);
  if (!placed) return placed.error();

  // Step 3: the installer, where there is one.
  task.StartStep(3);
  if (placed->installerFile.empty()) {
    task.Log("该核心无需安装步骤，跳过");
    s.launchTarget = placed->launchTarget;
  } else {
    task.Log("运行官方安装器（将从网络下载依赖库，耗时视网络情况数分钟）...");
    const InstallerRun run{.java = *java,
                           .dir = dir,
                           .installerFile = placed->installerFile,
                           .mirrorMaven = catalogue_.officialOnly() ? "" : catalogue_.endpoint("bmclapi") + "/maven/",
                           .limit = timing_.installerLimit};
    // locateLaunchTarget runs only after a successful install, since it reads what the installer
    // left in `dir`.
    if (auto installed = runInstaller(ctx, task, run, timing_.installerRetryWait); !installed) return installed;
    auto target = locateLaunchTarget(dir);
    if (!target) return target.error();
    s.launchTarget = *target;
    task.Logf("启动目标: %s", target->c_str());
    std::error_code ec;
    // Removal failure is ignored: a leftover installer file does not stop the instance.
    fs::remove(platform::pathFromUtf8(platform::joinPath(dir, placed->installerFile)), ec);
  }

  // Step 4: EULA, server.properties and the log4j mitigation.
  task.StartStep(4);
  if (proxy) {
    task.Log("代理端无需 EULA 与 server.properties，首次启动后在实例目录编辑其自带配置文件");
  } else if (auto written = writeGameFiles(ctx, task, dir, req, s); !written) {
    return written;
  }

  // Step 5: the run scripts, instance.json, and the instance itself.
  task.StartStep(5);
  // The script and instance.json come before registration, so a registered instance always has
  // both on disk.
  if (auto r = writeRunBat(dir, s); !r) return r;
  if (auto r = saveInstance(dir, s); !r) return r;
  // The parent of `dir` is the root it was chosen under.
  config_.RememberRoot(parentPath(dir));
  // `s` is moved here and is not used again.
  instances_.registerCreated(std::move(s), dir);
  task.Log("实例创建完成 ✔");
  return Ok();
}

Result<Creator::Placed> Creator::place(const Context& ctx, tasks::Task& task, mcsrc::Placement placement,
                                       const std::string& dir, const CreateReq& req, const mcsrc::Artifact& vanilla,
                                       Settings& s) {
  switch (placement) {
    case mcsrc::Placement::MojangJar:
      if (auto r = fetchToInstance(ctx, task, "vanilla/" + req.mc, dir, "server.jar", vanilla); !r) return r.error();
      return Placed{.launchTarget = "jar:server.jar"};
    case mcsrc::Placement::FabricLauncher:
      return placeFabric(ctx, task, dir, req, vanilla, s);
    case mcsrc::Placement::ForgeInstaller:
      return placeForge(ctx, task, dir, req, vanilla);
    case mcsrc::Placement::NeoForgeInstaller:
      return placeNeoForge(ctx, task, dir, req, vanilla);
    // Breaks out to the generic download below the switch.
    case mcsrc::Placement::SourceJar:
      break;
  }
  // The generic path fetches one jar chosen by core, version and build, and stores it as
  // server.jar.
  auto artifact = mcsrc::GenericArtifact(catalogue_, ctx, req.core, req.mc, req.build);
  if (!artifact) return artifact.error();
  if (auto r = fetchToInstance(ctx, task, req.core, dir, "server.jar", *artifact); !r) return r.error();
  return Placed{.launchTarget = "jar:server.jar"};
}

Result<Creator::Placed> Creator::placeFabric(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req,
                                    const mcsrc::Artifact& vanilla, Settings& s) {
  auto installer = mcsrc::FabricInstallerVersion(catalogue_, ctx);
  if (!installer) return installer.error();
  // When the build is empty or "latest", the recommended loader wins, otherwise the first listed.
  // For example, loaders [a, b(recommended)] give b.
  if (s.build.empty() || s.build == "latest") {
    auto loaders = mcsrc::FabricLoaders(catalogue_, ctx, req.mc);
    if (!loaders) return loaders.error();
    if (loaders->empty()) return Error{"没有适用于 " + req.mc + " 的 Fabric 加载器"};
    const auto recommended = std::find_if(loaders->begin(), loaders->end(), [](const auto& b) { return b.recommended; });
    s.build = (recommended != loaders->end() ? *recommended : loaders->front()).id;
  }
  auto launcher = mcsrc::FabricServerArtifact(catalogue_, req.mc, s.build, *installer);
  if (!launcher) return launcher.error();
  if (auto r = fetchToInstance(ctx, task, "fabric", dir, launcher->fileName, *launcher); !r) return r.error();
  task.Log("预下载原版服务端供 Fabric 使用");
  if (auto r = fetchToInstance(ctx, task, "vanilla/" + req.mc, dir, "server.jar", vanilla); !r) return r.error();
  // Points the Fabric launcher at the pre-downloaded server.jar.
  if (auto r = platform::writeFileSynced(platform::joinPath(dir, "fabric-server-launcher.properties"), "serverJar=server.jar\n", 0644);
      !r)
    return r.error();
  return Placed{.launchTarget = "jar:" + launcher->fileName};
}

Result<Creator::Placed> Creator::placeForge(const Context& ctx, tasks::Task& task, const std::string& dir, const CreateReq& req,
                                   const mcsrc::Artifact& vanilla) {
  auto installer = mcsrc::ForgeInstallerArtifact(catalogue_, ctx, req.mc, req.build);
  if (!installer) return installer.error();
  if (auto r = fetchToInstance(ctx, task, "forge", dir, installer->fileName, *installer); !r) return r.error();
  // If the version comparison fails, `modern` is an error and the vanilla jar is simply not
  // pre-placed, rather than failing the creation.
  auto modern = mcsrc::NewerOrEqual(catalogue_, ctx, req.mc, "1.17");
  if (modern && !*modern) {
    task.Log("预放置原版服务端（加速安装器）");
    // Only versions before 1.17 get it, in the root: for "1.12.2" the name is
    // minecraft_server.1.12.2.jar.
    if (auto r = fetchToInstance(ctx, task, "vanilla/" + req.mc, dir, "minecraft_server." + req.mc + ".jar", vanilla); !r)
      return r.error();
  }
  return Placed{.installerFile = installer->fileName};
}

Result<Creator::Placed> Creator::placeNeoForge(const Context& ctx, tasks::Task& task, const std::string& dir,
                                      const CreateReq& req, const mcsrc::Artifact& vanilla) {
  auto builds = mcsrc::NeoBuilds(catalogue_, ctx, req.mc);
  if (!builds) return builds.error();
  const auto path = builds->installerPaths.find(req.build);
  auto installer = mcsrc::NeoInstallerArtifact(catalogue_, ctx, req.build,
                                               path == builds->installerPaths.end() ? "" : path->second);
  if (!installer) return installer.error();
  if (auto r = fetchToInstance(ctx, task, "neoforge", dir, installer->fileName, *installer); !r) return r.error();
  task.Log("预放置原版服务端（加速安装器）");
  // For "1.20.4" this is libraries/net/minecraft/server/1.20.4/server-1.20.4.jar.
  const std::string placedJar = "libraries/net/minecraft/server/" + req.mc + "/server-" + req.mc + ".jar";
  if (auto r = fetchToInstance(ctx, task, "vanilla/" + req.mc, dir, placedJar, vanilla); !r) return r.error();
  return Placed{.installerFile = installer->fileName};
}

Result<void> Creator::writeGameFiles(const Context& ctx, tasks::Task& task, const std::string& dir,
                                     const CreateReq& req, Settings& s) {
  if (auto r = platform::writeFileSynced(platform::joinPath(dir, "eula.txt"), eulaText(), 0644); !r) return r;
  const std::string propsPath = platform::joinPath(dir, "server.properties");
  // The file may already come from the installer; only the keys set below change.
  auto props = LoadProps(propsPath);
  if (!props) return props.error();
  props->Set("server-port", std::to_string(req.port));
  props->Set("online-mode", req.onlineMode ? "true" : "false");
  props->Set("allow-flight", req.allowFlight ? "true" : "false");
  if (!req.onlineMode) {
    // Set only for offline servers on 1.19 or later. A failed comparison leaves the key untouched.
    auto signedChat = mcsrc::NewerOrEqual(catalogue_, ctx, req.mc, "1.19");
    if (signedChat && *signedChat) props->Set("enforce-secure-profile", "false");
  }
  props->Set("motd", req.motd.empty() ? "Kestrelix 服务器" : req.motd);
  // Difficulty and gamemode are written only when given, so empty values keep whatever the file
  // already has.
  if (!req.difficulty.empty()) props->Set("difficulty", req.difficulty);
  if (!req.gamemode.empty()) props->Set("gamemode", req.gamemode);
  if (auto saved = props->Save(propsPath); !saved) return saved;
  // Receives `s` because the mitigation may change the saved settings.
  return applyLog4jMitigation(catalogue_, ctx, task, dir, s);
}

}  // namespace inst
