#include "platform/atomic_file.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/lifecycle.h"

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
    std::filesystem::remove(temp, ignored);
  }
  return saved;
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    const bool missing = std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
    return Error{"无法读取 " + path, missing ? ErrorKind::NotFound : ErrorKind::Internal};
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return Error{"读取 " + path + " 失败"};
  return buf.str();
}
