#include "platform/atomic_file.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "platform/lifecycle.h"
#include "platform/utf8_path.h"

namespace platform {

namespace {

// A temporary name that no other write uses while this one runs: the process
// id sets this program apart from any other running one, the counter sets
// apart the writes of its own threads. A name left behind by a program that
// died can come back only once that program is gone, so truncating it harms
// no one. (A random name would need std::random_device, which reports a
// missing entropy source by throwing.)
constexpr std::string_view kTemporaryMark = ".tmp-";

std::string temporaryName(const std::string& path) {
  static std::atomic<unsigned long long> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp-%x-%llx", static_cast<unsigned>(platform::processId()),
                counter.fetch_add(1));
  return path + suffix;
}

// When this program started, as far as the files it writes can tell: taken
// before main, so every file of ours is newer.
const std::filesystem::file_time_type kProgramStart = std::filesystem::file_time_type::clock::now();

bool isLowerHex(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The writer's process id in a name that temporaryName made:
// <name>.tmp-<pid in hex>-<counter in hex>.
std::optional<int> temporaryWriter(std::string_view name) {
  const size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view ids = name.substr(mark + kTemporaryMark.size());
  const size_t dash = ids.find('-');
  if (dash == std::string_view::npos || !isLowerHex(ids.substr(0, dash)) || !isLowerHex(ids.substr(dash + 1)) ||
      dash > 8)
    return std::nullopt;
  const unsigned long pid = std::stoul(std::string(ids.substr(0, dash)), nullptr, 16);
  if (pid > static_cast<unsigned long>(INT_MAX)) return std::nullopt;
  return static_cast<int>(pid);
}

}  // namespace

Result<void> writeFileAtomic(const std::string& path, std::string_view content, unsigned mode) {
  const std::string temp = temporaryName(path);
  Result<void> saved = platform::writeFileSynced(temp, content, mode);
  if (saved) saved = platform::replaceFile(temp, path);
  if (!saved) {
    std::error_code ignored;  // the file may never have been created; the first error is the one to report
    std::filesystem::remove(platform::pathFromUtf8(temp), ignored);
  }
  return saved;
}

size_t removeAbandonedTemporaries(const std::string& dir) {
  namespace fs = std::filesystem;
  size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(platform::pathFromUtf8(dir), ec), end; !ec && it != end; it.increment(ec)) {
    const auto writer = temporaryWriter(platform::utf8FromPath(it->path().filename()));
    std::error_code fileError;  // skips this file only
    if (!writer || it->symlink_status(fileError).type() != fs::file_type::regular) continue;
    const auto modified = fs::last_write_time(it->path(), fileError);
    if (fileError || modified >= kProgramStart) continue;
    if (*writer != platform::processId() && platform::processAlive(*writer)) continue;
    if (fs::remove(it->path(), fileError)) ++removed;
  }
  return removed;
}

Result<std::string> readFile(const std::string& path) {
  std::FILE* file = platform::openForReading(path);
  if (!file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool missing = fs::status(platform::pathFromUtf8(path), ec).type() == fs::file_type::not_found;
    return Error{"无法读取 " + path, missing ? ErrorKind::NotFound : ErrorKind::Internal};
  }
  std::string content;
  char piece[64 * 1024];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) content.append(piece, got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return Error{"读取 " + path + " 失败"};
  return content;
}

}  // namespace platform
