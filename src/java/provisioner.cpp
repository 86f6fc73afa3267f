/*
 * Installs a portable Java runtime per major version in runtimesDir/java-N. Ensure holds
 * ensureMu_, so concurrent requests run one after another, and a later one finds what the earlier
 * one installed. It tries three sources in turn. The mirror listing and the Adoptium API each give
 * one archive, fetched with its SHA-256 into cacheDir/java and extracted into the runtime folder.
 * The Mojang manifest gives single files, fetched into a staging folder that then replaces the
 * runtime folder.
 */
#include "java/provisioner.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "archives/extract.h"
#include "java/candidates.h"
#include "java/parallel.h"
#include "java/sources.h"
#include "mcsrc/names.h"
#include "platform/files.h"
#include "platform/java_install.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace java {
namespace {

namespace fs = std::filesystem;

// Anything smaller is an error page, not a runtime.
constexpr int64_t kMinArchiveSize = 10 * 1024 * 1024;
constexpr size_t kParallelFiles = 6;
constexpr const char* kMojangIndexPath =
    "/v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json";

std::string number(int n) { return std::to_string(n); }

// A file name from a listing or an API becomes a path in our cache: only
// its plain base name is taken.
Result<std::string> plainName(const std::string& name) {
  auto plain = mcsrc::plainBaseName(name);
  if (!plain) return upstream("下载源给出的文件名无效: " + name);
  return *plain;
}

// N for a folder named java-N, spelled exactly as Dir(N) spells it.
std::optional<int> runtimeFolderMajor(const std::string& name) {
  if (!name.starts_with("java-")) return std::nullopt;
  const std::string_view digits = std::string_view(name).substr(5);
  int major = 0;
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), major);
  // Example: "java-17" gives 17. "java-017" fails because number(17) is "17", "java-0" fails the
  // range check, "java-17a" stops before the end, and a number too large makes from_chars report
  // an error.
  if (err != std::errc() || end != digits.data() + digits.size() || major <= 0 || number(major) != digits)
    return std::nullopt;
  return major;
}

Result<void> makeFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(platform::pathFromUtf8(path), ec);
  if (ec) return Error{"创建目录 " + path + " 失败: " + ec.message()};
  return Ok();
}

Result<void> markExecutable(const std::string& path) {
  std::error_code ec;
  // The replacing mode is rwxr-xr-x: only the owner may write, and everyone may read and run.
  fs::permissions(platform::pathFromUtf8(path),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::replace, ec);
  if (ec) return Error{"设置 " + path + " 权限失败: " + ec.message()};
  return Ok();
}

// The manifest's links that stay inside the runtime. One that leads out
// through another is itself among the escaping ones, so what remains is
// checked as a set already.
std::vector<archives::Link> linksInside(const std::vector<archives::Link>& links) {
  const auto escaping = archives::escapingLinks(links);
  std::vector<archives::Link> inside;
  // escapingLinks answers positions in links, so each link is kept or dropped by its index.
  for (size_t i = 0; i < links.size(); ++i)
    if (std::find(escaping.begin(), escaping.end(), i) == escaping.end()) inside.push_back(links[i]);
  return inside;
}

// At most 6 at once; once one has failed no further one starts, and the
// first failure is the answer. `progress` hears the bytes of the files
// done so far, from the downloading threads.
Result<void> downloadFiles(const mcsrc::Catalogue& catalogue, const Context& ctx, const dl::Progress& progress,
                           const std::string& folder, const std::vector<RuntimeFile>& files) {
  int64_t total = 0;
  // The total is the declared sizes, fixed before any download, so every progress call uses the
  // same denominator.
  for (const auto& file : files) total += file.size;
  std::atomic<int64_t> done{0};
  std::mutex failureMu;
  std::optional<Error> failure;  // guarded by failureMu
  const auto failed = [&] {
    std::lock_guard lock(failureMu);
    return failure.has_value();
  };
  runBounded(files.size(), kParallelFiles, [&](size_t i) {
    // Jobs already running when a failure is recorded still finish; only jobs starting later are
    // skipped.
    if (failed()) return;
    dl::FetchSpec spec;
    spec.urls = catalogue.URLPair(files[i].url);
    spec.dest = platform::joinPath(folder, files[i].path);
    spec.sha1 = files[i].sha1;
    // No per-file progress is passed; the caller's progress hears only whole finished files,
    // below.
    Result<void> fetched = catalogue.downloader().Fetch(ctx, nullptr, spec);
    if (fetched && files[i].executable) fetched = markExecutable(spec.dest);
    if (!fetched) {
      std::lock_guard lock(failureMu);
      // Only the first failure is kept.
      if (!failure) failure = fetched.error();
      return;
    }
    // The += returns the new sum, so each call gets the running total. With sizes 10, 20 and 30,
    // the 20 finishing first reports 20 of 60. Calls come from several threads.
    const int64_t sum = done += files[i].size;
    if (progress) progress(sum, total);
  });
  if (failure) return *failure;
  return Ok();
}

}  // namespace

// Holds references to Ensure's arguments, so it is valid only during that call.
struct Provisioner::Request {
  const Context& ctx;
  int major;
  const LogFn& logf;
  const dl::Progress& progress;

  void log(const std::string& line) const {
    if (logf) logf(line);
  }
};

Provisioner::Provisioner(const mcsrc::Catalogue& catalogue, std::string runtimesDir, std::string cacheDir)
    : catalogue_(catalogue), runtimesDir_(std::move(runtimesDir)), archivesDir_(platform::joinPath(cacheDir, "java")) {}

std::string Provisioner::Dir(int major) const { return platform::joinPath(runtimesDir_, "java-" + number(major)); }

std::string Provisioner::Exe(int major) const {
  return platform::joinPath(platform::joinPath(Dir(major), "bin"), platform::kJavaExecutable);
}

bool Provisioner::IsInstalled(int major) const { return isExistingFile(Exe(major)); }

std::vector<Info> Provisioner::Installed() const {
  std::vector<Info> out;
  std::error_code ec;
  // A failing directory read ends the walk, so a missing runtimes folder gives an empty list.
  for (fs::directory_iterator it(platform::pathFromUtf8(runtimesDir_), ec), end; !ec && it != end; it.increment(ec)) {
    const auto major = runtimeFolderMajor(platform::utf8FromPath(it->path().filename()));
    if (major && IsInstalled(*major)) out.push_back({*major, Exe(*major)});
  }
  std::sort(out.begin(), out.end(), [](const Info& a, const Info& b) { return a.major < b.major; });
  return out;
}

Result<std::string> Provisioner::installed(int major) const {
  if (IsInstalled(major)) return Exe(major);
  return Error{"Java " + number(major) + " 部署后未找到 bin" + platform::kPathSeparator + platform::kJavaExecutable};
}

Result<std::string> Provisioner::Ensure(const Context& ctx, int major, const LogFn& logf,
                                        const dl::Progress& progress) {
  std::lock_guard lock(ensureMu_);
  // This check runs under the lock, so a caller that waited behind an install returns that
  // install's result without downloading.
  if (IsInstalled(major)) return Exe(major);
  const Request r{ctx, major, logf, progress};
  r.log("需要 Java " + number(major) + "，开始下载便携式运行时（不影响系统环境）");

  auto tuna = fromTuna(r);
  // A source's success is confirmed by the launcher being present. If it is not, that error is
  // returned instead of trying the next source.
  if (tuna) return installed(major);
  r.log("清华 TUNA 镜像不可用（" + tuna.error().message + "），切换 Adoptium 官方源");

  auto adoptium = fromAdoptium(r);
  if (adoptium) return installed(major);
  r.log("Adoptium 官方源失败（" + adoptium.error().message + "），切换 Mojang 官方运行时（BMCLAPI 镜像）");

  auto mojang = fromMojang(r);
  if (mojang) return installed(major);
  // The message keeps all three sources' errors, one line per source.
  return upstream("Java " + number(major) + " 全部下载源均失败: 清华镜像: " + tuna.error().message +
                  "\nAdoptium: " + adoptium.error().message + "\nMojang 运行时: " + mojang.error().message);
}

// A checksum that cannot be had fails the source: an archive is never
// taken unchecked when the next source can offer a verified one.
Result<void> Provisioner::fromTuna(const Request& r) {
  const std::string folder = catalogue_.endpoint("tunaAdoptium") + "/Adoptium/" + number(r.major) + "/jre/x64/" +
                             platform::kRuntimeOS + "/";
  dl::Downloader& downloader = catalogue_.downloader();
  // The folder's listing page is fetched and searched for archive names; the last name found is
  // the one taken.
  auto listing = downloader.FetchBytes(r.ctx, {folder});
  if (!listing) return listing.error();
  const auto names = tunaArchiveNames(*listing);
  if (names.empty()) return upstream("镜像目录中没有 Java " + number(r.major) + " 的 JRE zip");
  auto name = plainName(names.back());
  if (!name) return name.error();
  const std::string checksumFile = *name + ".sha256.txt";
  auto checksumText = downloader.FetchBytes(r.ctx, {folder + checksumFile});
  if (!checksumText) return wrap("获取 " + checksumFile + " 失败", checksumText.error());
  const auto sha256 = checksumOf(*checksumText);
  if (!sha256) return upstream(checksumFile + " 中没有 SHA-256 校验值");
  r.log("从清华镜像下载 " + *name);
  return installArchive(r, folder + *name, *name, *sha256);
}

Result<void> Provisioner::fromAdoptium(const Request& r) {
  // The JRE image is tried before the JDK. A failed fetch, an unparsable answer or no archive
  // moves on to the next image.
  for (const char* image : {"jre", "jdk"}) {
    const std::string url = catalogue_.endpoint("adoptiumApi") + "/v3/assets/latest/" + number(r.major) +
                            "/hotspot?os=" + platform::kRuntimeOS + "&architecture=x64&image_type=" + image +
                            "&vendor=eclipse";
    auto doc = catalogue_.downloader().FetchJSON(r.ctx, {url});
    if (!doc) continue;
    auto packages = parseAdoptiumPackages(*doc);
    if (!packages) continue;
    const auto chosen = firstArchive(*packages);
    if (!chosen) continue;
    auto name = plainName(chosen->name);
    // A bad file name, by contrast, ends this source without trying the JDK.
    if (!name) return name.error();
    r.log("从 Adoptium 官方源下载 " + *name);
    return installArchive(r, chosen->link, *name, chosen->checksum);
  }
  return upstream("Adoptium 无 Java " + number(r.major) + " 的 " + platform::kRuntimePlatformLabel + " 构建");
}

Result<void> Provisioner::installArchive(const Request& r, const std::string& url, const std::string& name,
                                         const std::string& sha256) {
  dl::FetchSpec spec;
  spec.urls = {url};
  // The archive is kept under the cache's java folder by its plain name, and extraction then
  // writes into java-N.
  spec.dest = platform::joinPath(archivesDir_, name);
  spec.sha256 = sha256;
  // Checksum and minimum size both go into the fetch spec, and the caller's progress is passed
  // through for this single download.
  spec.minSize = kMinArchiveSize;
  if (auto fetched = catalogue_.downloader().Fetch(r.ctx, r.progress, spec); !fetched) return fetched;
  return archives::ExtractInto(spec.dest, Dir(r.major));
}

Result<void> Provisioner::fromMojang(const Request& r) {
  dl::Downloader& downloader = catalogue_.downloader();
  auto index = downloader.FetchJSON(r.ctx, catalogue_.URLPair(catalogue_.endpoint("mojangLauncherMeta") + kMojangIndexPath));
  if (!index) return index.error();
  // chooseMojangRuntime picks this major's entry from the index, and its manifestURL is fetched
  // next.
  auto runtime = chooseMojangRuntime(*index, r.major);
  if (!runtime) return runtime.error();
  r.log("使用 Mojang 官方运行时 " + runtime->version + "（逐文件下载）");
  auto doc = downloader.FetchJSON(r.ctx, catalogue_.URLPair(runtime->manifestURL));
  if (!doc) return doc.error();
  auto manifest = parseRuntimeManifest(*doc);
  if (!manifest) return manifest.error();
  return installFiles(r, *manifest);
}

// The files go to a folder beside the runtime that outlives a failed
// attempt: files it already holds intact are not downloaded again.
Result<void> Provisioner::installFiles(const Request& r, const RuntimeManifest& manifest) {
  const std::string staging = Dir(r.major) + ".download";
  // Folders are made first, so every file and link has its parent when written.
  if (auto made = makeFolder(staging); !made) return made;
  for (const auto& folder : manifest.folders)
    if (auto made = makeFolder(platform::joinPath(staging, folder)); !made) return made;
  if (auto fetched = downloadFiles(catalogue_, r.ctx, r.progress, staging, manifest.files); !fetched) return fetched;
  // Only links that stay inside the runtime are created; escaping ones are left out.
  if (auto linked = archives::createLinks(staging, linksInside(manifest.links)); !linked) return linked;
  // Staging takes the place of java-N only after every file and link is in it. An attempt that
  // fails earlier returns before this and leaves java-N as it was.
  return platform::replaceDirectory(staging, Dir(r.major));
}

}  // namespace java
