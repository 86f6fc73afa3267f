/*
 * Turns offered paths into launcher paths. launcherOf maps a folder to its bin launcher and checks
 * the file name, and acceptCandidates keeps only existing files, keeps one entry per file identity
 * and skips the program's own runtimes folder.
 */
#include "java/candidates.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "platform/java_install.h"
#include "platform/path.h"
#include "platform/utf8_path.h"

namespace java {
namespace {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(platform::pathFromUtf8(path), ec);
}

}  // namespace

bool isExistingFile(const std::string& path) {
  std::error_code ec;
  const auto status = fs::status(platform::pathFromUtf8(path), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

std::optional<std::string> launcherOf(const std::string& path, bool windowed) {
  std::string launcher = platform::cleanPath(path);
  // A folder such as /opt/jdk becomes /opt/jdk/bin plus the platform's launcher name; a file path
  // is kept as cleaned.
  if (isFolder(launcher)) launcher = platform::joinPath(platform::joinPath(launcher, "bin"), platform::kJavaExecutable);
  const std::string name = platform::utf8FromPath(platform::pathFromUtf8(launcher).filename());
  // The windowed name counts only when asked for and when the platform's windowed name is not
  // empty.
  const bool named = platform::sameFileName(name, platform::kJavaExecutable) ||
                     (windowed && *platform::kJavaWindowedExecutable &&
                      platform::sameFileName(name, platform::kJavaWindowedExecutable));
  if (!named) return std::nullopt;
  return launcher;
}

std::vector<std::string> acceptCandidates(const std::vector<std::string>& offered, const std::string& runtimesDir) {
  // The trailing separator stops a sibling folder whose name merely begins with the runtimes
  // folder's name from being excluded.
  const std::string ownRuntimes = platform::fileIdentity(runtimesDir) + platform::kPathSeparator;
  std::vector<std::string> accepted;
  std::map<std::string, size_t> seen;  // identity → position in accepted
  for (const auto& candidate : offered) {
    if (candidate.empty()) continue;
    const auto launcher = launcherOf(candidate, false);
    if (!launcher || !isExistingFile(*launcher)) continue;
    const std::string identity = platform::fileIdentity(*launcher);
    if (identity.starts_with(ownRuntimes)) continue;
    const auto [at, fresh] = seen.emplace(identity, accepted.size());
    if (fresh) {
      accepted.push_back(*launcher);
    } else if (platform::kLaterSpellingWins) {
      accepted[at->second] = *launcher;
    }
  }
  return accepted;
}

}  // namespace java
