/*
 * Writes and opens files on POSIX systems. writeFileSynced writes a whole file and fsyncs it
 * before reporting success, replaceFile renames one file over another, and the two openers return
 * streams that are closed on exec.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Result<void> writeFileSynced(const std::string& path, std::string_view content, unsigned mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Error{"写入 " + path + " 失败: " + std::strerror(errno)};
  fchmod(fd, mode);  // an existing file keeps its old bits otherwise
  const char* p = content.data();
  size_t left = content.size();
  // write may accept fewer bytes than asked, so the loop resumes where it stopped; EINTR retries,
  // while zero or any other error closes the file and fails.
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      close(fd);
      return Error{"写入 " + path + " 失败: " + std::strerror(err)};
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // errno is saved before close can change it; the error reports close's errno if fsync succeeded,
  // and fsync's otherwise.
  const bool synced = fsync(fd) == 0;
  const int syncErr = errno;
  if (close(fd) != 0 || !synced) return Error{"写入 " + path + " 失败: " + std::strerror(synced ? errno : syncErr)};
  return Ok();
}

Result<void> replaceFile(const std::string& from, const std::string& to) {
  // Within one file system, rename replaces the target in a single step.
  if (::rename(from.c_str(), to.c_str()) != 0) return Error{"写入 " + to + " 失败: " + std::strerror(errno)};
  return Ok();
}

// "e": close-on-exec, so that no child inherits the file.
std::FILE* openForReading(const std::string& path) { return std::fopen(path.c_str(), "rbe"); }

std::FILE* openForWriting(const std::string& path) { return std::fopen(path.c_str(), "wbe"); }

}  // namespace platform
