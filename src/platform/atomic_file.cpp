#include "platform/atomic_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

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
std::string temporaryName(const std::string& path) {
  static std::atomic<unsigned long long> counter{0};
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp-%x-%llx", static_cast<unsigned>(platform::processId()),
                counter.fetch_add(1));
  return path + suffix;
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
