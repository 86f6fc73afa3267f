/*
 * Identifies a file's current state by its device, inode, size and modification time in
 * nanoseconds, all read with one stat call; the result is empty when stat fails.
 */
#include "platform/file_version.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileVersion> fileVersion(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileVersion{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<uint64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace platform
