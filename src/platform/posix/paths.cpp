/*
 * Finds the executable through the /proc/self/exe link, and the temporary directory from TMPDIR,
 * falling back to /tmp when that is unset or empty.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

Result<std::string> executablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"无法确定程序位置: " + ec.message()};
  return exe.string();
}

std::string tempDir() {
  const char* env = std::getenv("TMPDIR");
  // Trailing slashes are trimmed, but a lone "/" stays: "/var/tmp//" becomes "/var/tmp".
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace platform
