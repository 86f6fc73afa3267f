#include "platform/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

Result<std::string> executablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"无法确定程序位置: " + ec.message()};
  return exe.string();
}

Result<std::string> executableDir() {
  auto exe = executablePath();
  if (!exe) return exe.error();
  return std::filesystem::path(*exe).parent_path().string();
}

std::string tempDir() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = env && *env ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

Result<std::string> workingDir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  if (ec) return Error{ec.message()};
  return dir.string();
}

}  // namespace platform
